// Checkpoints and the log's writer as units: every value back bit for bit
// (reals that print alike, signed zeros, NaN payloads, names with blanks and
// odd bytes), the generator's draws going on as they would have, and a log
// that takes back a line that did not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <vornax/core/linefile.h>
#include <vornax/core/random.h>
#include <vornax/mc/checkpoint.h>

#include "support/capture.h"
#include "support/e2e.h"
#include "support/text.h"

using namespace vornax;

namespace {
std::uint64_t bits(double d)
{
  std::uint64_t b = 0;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

Structure oddstructure()
{
  Structure s;
  s.cell.params = {10.0, 0.1 + 0.2, std::nextafter(1.0, 2.0), 90.0, -0.0, 1e-310};
  s.cell.avec = {1.0 / 3.0, -0.0, std::numeric_limits<double>::infinity()};
  s.cell.nx = 2;
  s.cell.ny = 1;
  s.cell.nz = 1;
  s.cell.grid = {{1, 0}, {}};
  s.elements = {Element("c", 0, 0.7), Element("zn", -1, 1.1)};
  Atom a;
  a.name = "C 1%\t\xff";
  a.cart = {0.1, 0.2, 0.30000000000000004};
  a.elem = 1;
  a.bondto = {1};
  a.inclusters = {0};
  a.vertexof = {0};
  a.gridx = 1;
  Atom b = a;
  b.name = "";
  b.role = 2;
  s.atoms = {a, b};
  Cluster c;
  c.members = {0, 1};
  c.shape = {{0.5, 0.5, 0.5}, {-0.5, 0.0, 1e-300}};
  c.size = std::sqrt(2.0);
  c.oversized = true;
  s.clusters = {c};
  s.ghosts = {c};
  s.reactive = {1};
  s.rdf.rvals = {0.0, 0.1};
  s.rdf.total = {0, 3};
  s.rdf.partial = {{1, 2}};
  s.rdf.tags = {"c-zn"};
  return s;
}
}  // namespace

TEST(Checkpoint, EveryValueComesBackBitForBit)
{
  Checkpoint cp;
  cp.inputs = {{"command", "my run.inp", 0x0123456789abcdefULL}, {"structure", "x%y.cif", ~0ULL}};
  cp.settings.mct = 298.15;
  cp.settings.gasconst = 8.3144621;
  cp.settings.mcname = "frames/run one";
  cp.settings.seed = -5;
  cp.settings.checkpointfreq = 100;
  cp.state.tried = 7;
  cp.state.accepted = 3;
  cp.state.rejected = 4;
  cp.state.oldenergy = -2.220446049250313e-16;
  double nan = std::numeric_limits<double>::quiet_NaN();
  std::uint64_t payload = bits(nan) | 0x5ULL;
  std::memcpy(&nan, &payload, sizeof nan);
  cp.settings.cluster.smallmovesize = nan;
  cp.state.cluster.groupsMade = {0, 5};
  cp.state.cluster.groupsAccepted = {0, 2};
  cp.state.overlapArray = {{0}};
  cp.state.overlapFilter = {true, false};
  cp.state.starttime = 1766690000;
  Random random;
  initialiseRandom(random, 9);
  cp.random = randomstate(random);
  cp.errorformat = {true, false, true, 3};
  cp.loglength = 1234;
  cp.loghash = 42;
  cp.structure = oddstructure();
  cp.newstructure = oddstructure();
  cp.newstructure.atoms[1].cart.x = -0.0;

  const std::string name = scratchpath("odd.checkpoint");
  CaptureErr err;
  ASSERT_TRUE(writecheckpoint(err.log, name, cp));
  Checkpoint back;
  ASSERT_TRUE(readcheckpoint(err.log, name, back)) << err.str();
  // Written again, the same text: every field was read back as it was.
  EXPECT_EQ(checkpointtext(back), readtextfile(name));
  EXPECT_EQ(back.structure.atoms[0].name, "C 1%\t\xff");
  EXPECT_EQ(back.structure.atoms[1].name, "");
  EXPECT_EQ(bits(back.newstructure.atoms[1].cart.x), bits(-0.0));
  EXPECT_EQ(bits(back.settings.cluster.smallmovesize), payload);
  EXPECT_EQ(bits(back.structure.cell.params[5]), bits(1e-310));
  EXPECT_EQ(bits(back.state.oldenergy), bits(-2.220446049250313e-16));
  EXPECT_EQ(back.settings.seed, -5);
  EXPECT_EQ(back.settings.mcname, "frames/run one");
  EXPECT_EQ(back.inputs[1].checksum, ~0ULL);
  EXPECT_EQ(runsettingsline(back.settings), runsettingsline(cp.settings));
}

TEST(Checkpoint, TheGeneratorGoesOnAsItWould)
{
  Random random;
  initialiseRandom(random, 2026);
  for (int i = 0; i < 1000; ++i) getRandomInt32(random);
  const std::string state = randomstate(random);
  std::vector<std::uint32_t> next;
  for (int i = 0; i < 700; ++i) next.push_back(getRandomInt32(random));  // past a regeneration of the 624 words
  Random other;
  initialiseRandom(other, 1);
  ASSERT_TRUE(setrandomstate(other, state));
  for (std::size_t i = 0; i < next.size(); ++i) EXPECT_EQ(getRandomInt32(other), next[i]) << i;

  // A position out of range, a word too many or too few, or other text is
  // refused and changes nothing.
  const std::uint32_t before = [] {
    Random r;
    initialiseRandom(r, 3);
    return getRandomInt32(r);
  }();
  const std::string head = state.substr(0, state.rfind(' '));
  for (const std::string& bad : {head + " 625", head, state + " 1", std::string("x"), std::string()}) {
    Random r;
    initialiseRandom(r, 3);
    EXPECT_FALSE(setrandomstate(r, bad));
    EXPECT_EQ(getRandomInt32(r), before);
  }
}

TEST(LineFile, KeepsWholeFlushesAndGoesOnFromAKnownLength)
{
  const std::string name = scratchpath("lines.txt");
  CaptureErr err;
  LineFile log;
  ASSERT_TRUE(openlinefile(err.log, log, name));
  log.stream << "1 -0.5 " << 3 << '\n';
  log.stream.flush();
  log.stream << "2 half";  // not flushed: not in the file
  EXPECT_EQ(readtextfile(name), "1 -0.5 3\n");
  log.stream << " line\n";
  log.stream.flush();
  const std::uint64_t length = log.buffer.length, hash = log.buffer.hash;
  EXPECT_EQ(length, 21u);
  EXPECT_EQ(hash, fnv1a(fnv1abasis, "1 -0.5 3\n2 half line\n", 21));
  log.stream << "3 after the checkpoint\n";
  ASSERT_TRUE(closelinefile(log));

  LineFile again;
  ASSERT_TRUE(reopenlinefile(err.log, again, name, length, hash));
  EXPECT_EQ(readtextfile(name), "1 -0.5 3\n2 half line\n");
  again.stream << "3 again\n";
  ASSERT_TRUE(closelinefile(again));
  EXPECT_EQ(readtextfile(name), "1 -0.5 3\n2 half line\n3 again\n");

  // A log that is not the one recorded is refused and left alone.
  LineFile other;
  EXPECT_FALSE(reopenlinefile(err.log, other, name, length, hash + 1));
  EXPECT_FALSE(reopenlinefile(err.log, other, name, 1000, hash));
  EXPECT_EQ(err.lines().back(), "ERROR: the log " + name +
                                    " is not the one the checkpoint was made with (its first 1000 bytes differ or "
                                    "are missing).");
  EXPECT_EQ(readtextfile(name), "1 -0.5 3\n2 half line\n3 again\n");

  // A device that takes nothing (/dev/full): the flush fails, the stream
  // goes bad and stays so.
  LineFile full;
  ASSERT_TRUE(openlinefile(err.log, full, "/dev/full"));
  full.stream << "lost\n";
  EXPECT_FALSE(full.stream.flush());
  EXPECT_EQ(full.buffer.error, ENOSPC);
  EXPECT_EQ(err.lines().back(), "ERROR: cannot write file /dev/full: No space left on device");
  EXPECT_FALSE(closelinefile(full));
}
