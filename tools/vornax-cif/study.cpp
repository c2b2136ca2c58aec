// vornax-cif import IN.cif --study DIR: a study's folder from one CIF. The
// crystal is imported as import does; the supercell is chosen to hold the
// largest cluster, the pair potentials' cut-off and the room volume trials
// need; then the command files (prepare, run, constant pressure), the
// prepared structure (by running vornax), the potentials, a sweep file and a
// README are written. Every number chosen is printed with its reason.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include <vornax/core/files.h>
#include <vornax/core/messages.h>
#include <vornax/structure/writers.h>

#include "framework.h"
#include "potentials.h"
#include "study.h"
#include "vornaxcif.h"

using namespace vornax;

namespace fs = std::filesystem;

namespace {

// Default stream formatting: at most six significant digits and no trailing zeros, so 12.0 is
// written as 12 and 0.1 as 0.1.
std::string general(double x)
{
  std::ostringstream s;
  s << x;
  return s.str();
}

}  // namespace

// The smallest supercell (fewest copies, then the most even, up to maxcopies
// per axis) that frees every cluster and whose cross-cell distance reaches
// want: a volume trial refuses a cell below the cut-off, twice the largest
// radius or the largest cluster over 0.9, and a cell shrinking by up to
// 1 - volumeroom in length must still pass.
SupercellChoice choosesupercell(const Framework& f, double cutoff)
{
  // n[0] is taken to start at zero, and it stays zero when no supercell qualifies. The loop reads
  // that as "nothing chosen yet" and studyfiles as "give up", so a found choice must always have
  // n[0] of at least 1.
  SupercellChoice c;
  for (const auto& [e, r] : f.radius) c.maxradius = std::max(c.maxradius, r);
  for (const ExpectedCluster& k : f.clusters) {
    c.largest = std::max(c.largest, k.size);
    if (k.polyhedron) ++c.polys;
  }
  c.clusters = static_cast<int>(f.clusters.size());
  // With a cut-off of 12, a largest radius of 2.5 and a largest cluster of 9, the candidates are
  // 12, 5 and 10, so need is 12. Dividing by the room raises want above it: a room of 0.95 would
  // ask for about 12.63, which is still 12 after the lengths shrink to 0.95.
  c.need = std::max({cutoff, 2.0 * c.maxradius, c.largest / 0.9});
  c.want = c.need / studyvolumeroom;
  int bestcount = 0, bestspread = 0;
  for (int na = 1; na <= studymaxcopies; ++na)
    for (int nb = 1; nb <= studymaxcopies; ++nb)
      for (int nc = 1; nc <= studymaxcopies; ++nc) {
        if (crossdistance(f.cell, na, nb, nc) < c.want) continue;
        bool fits = true;
        // One cluster that is too large is enough to reject the supercell, even when its
        // cross-cell distance is long enough.
        for (const ExpectedCluster& k : f.clusters) fits = fits && !toolarge(k, f.cell, na, nb, nc);
        if (!fits) continue;
        // Spread only breaks ties in the count: 1 x 2 x 4 and 2 x 2 x 2 both have 8 copies, but
        // their spreads are 3 and 0, so the second wins. When both numbers tie, the strict
        // comparisons keep the first one met, so 1 x 1 x 2 stays ahead of 1 x 2 x 1.
        const int count = na * nb * nc, spread = std::max({na, nb, nc}) - std::min({na, nb, nc});
        if (c.n[0] == 0 || count < bestcount || (count == bestcount && spread < bestspread)) {
          c.n = {na, nb, nc};
          bestcount = count;
          bestspread = spread;
        }
      }
  if (c.n[0] > 0) c.crossdist = crossdistance(f.cell, c.n[0], c.n[1], c.n[2]);
  return c;
}

namespace {

// The suggested lines of the report, without their OPTION block (each
// command file writes its own).
std::string suggestedblocks(const std::string& report)
{
  // Both markers must match the import report's text to the letter, line end included. If either
  // is absent or they come in the wrong order, the result is empty and the command files get no
  // suggested blocks.
  const std::string from = "Suggested command-file lines to start from:\n", to = "End of suggested lines.\n";
  const std::size_t a = report.find(from), b = report.find(to);
  if (a == std::string::npos || b == std::string::npos || b < a) return "";
  std::string lines = report.substr(a + from.size(), b - a - from.size());
  // Only this exact block is cut out. preparefile puts transform back by its own test, and runfile
  // leaves it out because its runs start from the structure that is already prepared.
  const std::string option = "option\ntransform\n/option\n";
  const std::size_t o = lines.find(option);
  if (o != std::string::npos) lines.erase(o, option.size());
  return lines;
}

// Joined by commas without spaces, in the order of f.elements, for example "zn,zr". The form
// matters twice: it is pasted into the README's --joints arguments and split again at the commas
// in studyfiles. An empty list also serves as the sign that there is no reactive element, which
// turns off transform and the joints.
std::string reactivelist(const Framework& f)
{
  std::string list;
  for (const std::string& e : f.elements)
    if (f.reactive.count(e) && f.reactive.at(e)) list += (list.empty() ? "" : ",") + e;
  return list;
}

// The result of closing is passed on, so a failure that shows only when the file is closed also
// counts as a failed write.
bool writetext(Messages& log, const std::string& name, const std::string& text)
{
  OutputFile file;
  if (!openoutput(log, file, name)) return false;
  file.out << text;
  return closeoutput(log, file, name);
}

// The run's trials and the counts that follow from them.
struct Trials {
  long trials = 0, logfreq = 1, mcfreq = 1, checkpoint = 1;
};

Trials choosetrials(long given, int clusters)
{
  Trials t;
  // Zero or less means that no number was given. Then 37 clusters give 18500, rounded up to 19000,
  // while 12 clusters give 6000, which the minimum lifts to 10000. The cast comes before the
  // multiplication so that the product is formed as a long.
  t.trials = given > 0 ? given : std::max(10000L, (static_cast<long>(clusters) * 500 + 999) / 1000 * 1000);
  // Integer division gives zero for short runs, so each interval is held at 1 or more: 50 trials
  // would otherwise give a log interval of 0. For 19000 trials the three intervals are 190, 4750
  // and 1900.
  t.logfreq = std::max(1L, t.trials / 100);
  t.mcfreq = std::max(1L, t.trials / 4);
  t.checkpoint = std::max(1L, t.trials / 10);
  return t;
}

// Writes run.inp or npt.inp, which differ in their headings, the volume trial line and the two RDF
// lines. The input names have to agree with what preparefile asks vornax to write and with the
// run.pot made in studyfiles. The blocks are followed directly by "input", so they must be empty
// or end with a line break.
std::string runfile(const std::string& title, const std::string& blocks, const Trials& t, const std::string& name,
                    bool npt)
{
  std::ostringstream o;
  o << "# " << (npt ? "Constant pressure (0.1 MPa, isotropic volume trials)" : "Monte Carlo at constant volume")
    << " at 298 K on the prepared structure, written by vornax-cif import --study.\n"
    << "title\n" << title << (npt ? " at 0.1 MPa" : " at 298 K") << "\n/title\n\n"
    << blocks << "input\nstructure prepared.cif\nbonding prepared.bonds\nmcpot run.pot\n/input\n\n"
    << "option\nseed 1\nmcrun " << t.trials << "\nmct 298\nmcsmall 0.1\nmcprob 1 19\n";
  // telltrials describes these volume trial settings in fixed words, so a change here needs the
  // same change there.
  if (npt) o << "mcvolume 0.1 0.01 0.05 iso\n";
  o << "log " << t.logfreq << "\nmcfreq " << t.mcfreq << "\ncheckpoint " << t.checkpoint << "\n";
  if (!npt) o << "rdf\n";
  o << "/option\n\noutput\nmcname " << name << "\nlogname " << name << ".log\n";
  if (!npt) o << "rdfname " << name << "-final\n";
  o << "mismatch " << name << "-final.mismatch\n/output\n";
  return o.str();
}

// The output names chosen here are used again by runfile, by the site RDF step in studyfiles and
// by the README, so they have to be renamed together.
std::string preparefile(const std::string& title, const std::string& blocks, const std::string& structure,
                        bool transform)
{
  std::ostringstream o;
  o << "# The crystal prepared for Monte Carlo work, written by vornax-cif import --study.\n"
    << "title\n" << title << " prepared\n/title\n\n"
    << blocks << "input\nstructure " << structure << "\n/input\n\n"
    << "option\nseed 1\n" << (transform ? "transform\n" : "") << "/option\n\n"
    << "output\nstructure prepared.cif\nbonding prepared.bonds\nclusters prepared.clusters\n"
    << "mismatch prepared.mismatch\n/output\n";
  return o.str();
}

// vornax beside this program, else on the PATH; "" when neither.
std::string findvornax()
{
  std::error_code ec;
  // The link leads to the running program itself, whatever the working folder or the name it was
  // started by. If it cannot be read, the search goes straight on to the PATH.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = self.parent_path() / "vornax";
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  const char* path = std::getenv("PATH");
  // A string stream must not be built from a null pointer, so an unset PATH is searched as an
  // empty one, which gives no folders at all.
  std::istringstream dirs(path == nullptr ? "" : path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry, as in "/usr/bin::/opt/bin", stands for the working folder. That is the study
    // folder by the time studyfiles calls this, and relative entries are resolved against it too.
    const fs::path p = fs::path(dir.empty() ? "." : dir) / "vornax";
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// Makes one shell word of a path for std::system. Within single quotes the shell leaves everything
// but a single quote as it is; that one closes the quotes, is written escaped and opens them
// again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s)
{
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The number in a line "Found N WHAT" of the log; -1 when there is none.
long foundcount(const std::string& log, const std::string& what)
{
  std::istringstream in(log);
  std::string line;
  long n = -1;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string found, rest;
    long k = 0;
    // The rest of the line must equal what was asked for, final full stop included: "Found 12
    // polyhedra." matches "polyhedra.", but not with more words after it. When several lines
    // match, the last one counts.
    if (words >> found >> k && found == "Found" && std::getline(words, rest) && rest == " " + what) n = k;
  }
  return n;
}

std::string readall(const std::string& name)
{
  // A file that cannot be opened gives an empty string, in which foundcount then finds nothing and
  // returns -1.
  std::ifstream in(name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs vornax on prepare.inp in the study folder (the working folder) and
// checks the counts against the importer's; false when vornax failed.
bool prepare(Messages& log, const std::string& vornax, long polys, long clusters, std::ostream& o)
{
  // The shell is needed for the redirection of the error stream to prepare.log, which is where the
  // counts are read from below. Both file names are relative, so the working folder must already
  // be the study folder.
  const int status = std::system((quoted(vornax) + " prepare.inp 2> prepare.log").c_str());
  const std::string text = readall("prepare.log");
  if (status != 0) {
    say(log, "ERROR: ", vornax, " prepare.inp failed (see prepare.log in the study folder).");
    return false;
  }
  const long gotpolys = foundcount(text, "polyhedra."), gotclusters = foundcount(text, "total clusters.");
  o << "vornax prepare.inp: " << gotpolys << " polyhedra and " << gotclusters
    << " clusters; prepared.cif and prepared.bonds written (its messages in prepare.log).\n";
  // A difference is only a warning and the study goes on. A count line that is not in the log
  // gives -1 and so ends up here as well.
  if (gotpolys != polys || gotclusters != clusters)
    say(log, "WARNING: vornax found ", gotpolys, " polyhedra and ", gotclusters, " clusters where the import expects ",
        polys, " and ", clusters, ": check the suggested lines in prepare.inp.");
  std::istringstream lines(text);
  std::string line;
  // Searching backwards from position 0 can match only at the start of the line, so a line that
  // mentions WARNING: further on is not repeated.
  while (std::getline(lines, line))
    if (line.rfind("WARNING:", 0) == 0) say(log, "prepare.log: ", line);
  return true;
}

}  // namespace

namespace {

// The command lines for making run.pot again carry the same structure, cut-off and joints that
// studyfiles used. A structure named crystal.cif means a single cell, and then the supercell entry
// is left out.
std::string readme(const std::string& cif, const std::string& structure, const std::string& cells,
                   const std::string& joints, double cutoff, bool prepared, const std::string& finalframe)
{
  std::ostringstream o;
  o << "A vornax study of " << cif << ", written by vornax-cif import --study.\n\n"
    << "Files\n"
    << "  import.txt        the import report: distances, suggested lines and why (and every choice below)\n"
    << "  crystal.cif       the crystal in P1, the form vornax reads\n";
  if (structure != "crystal.cif")
    o << "  " << structure << "\n                    the " << cells << " supercell of it that the study runs on\n";
  o << "  prepare.inp       prepares " << structure << " (TRANSFORM where metals share atoms)\n"
    << "  prepared.cif      the prepared structure, with prepared.bonds, prepared.clusters, prepared.mismatch\n"
    << "  prepare.log       what vornax said while preparing\n"
    << "  prepared-sites.*.rdf\n"
    << "                    the RDF of every site of prepared.cif, one atom per site (TRANSFORM's copies\n"
    << "                    counted once): the g(r) to compare with experiment (vornax-cif rdf)\n"
    << "  run.pot           UFF Lennard-Jones tables cut at " << cutoff << " A"
    << (joints.empty() ? "" : ", and the joints of " + joints) << "\n"
    << "  run.inp           Monte Carlo at 298 K and constant volume: log run.log, frames run*.cif,\n"
    << "                    checkpoint run.checkpoint, RDF of the final structure run-final.*.rdf\n"
    << "                    (reactive virtual atoms left out, as a run's RDF leaves them out)\n"
    << "  npt.inp           the same at 0.1 MPa with isotropic volume trials: npt.log, npt*.cif\n"
    << "  sweep.toml        run.inp at three temperatures with three seeds each\n\n"
    << "Next commands, in this folder\n";
  // Without a prepared structure the later commands have nothing to start from, so this one goes
  // first when vornax was not found.
  if (!prepared) o << "  vornax prepare.inp 2> prepare.log\n";
  o << "  vornax run.inp 2> run.err                  # add --progress for a progress line\n"
    << "                                             # --quiet leaves out the trial lines, 80 bytes a trial\n"
    << "  vornax npt.inp 2> npt.err\n"
    << "  vornax --resume run.checkpoint             # a stopped run goes on from its checkpoint\n"
    << "  vornax-plot log run.log --messages run.err -o run.png\n"
    << "  vornax-plot volume npt.log -o volume.png\n"
    << "  vornax-plot rdf prepared-sites --gr --sites --cif prepared.cif -o rdf.png   # g(r) of every site\n"
    << "  vornax-cif rdf " << finalframe << " run-sites     # the same for the run's last frame, then:\n"
    << "  vornax-plot rdf run-sites --gr --sites --cif " << finalframe << " -o run-rdf.png\n"
    << "  vornax-cif export --run run.inp run.xyz    # the frames for ASE or OVITO, without TRANSFORM's copies\n"
    << "  vornax-sweep run sweep.toml --local        # then: vornax-sweep collect sweep.toml\n"
    << "  vornax-cif potentials " << structure << " --cutoff " << cutoff
    << (joints.empty() ? "" : " --joints " + joints) << " -o run.pot   # run.pot again\n"
    << "  vornax-cif potentials " << structure << " --cutoff " << cutoff
    << (joints.empty() ? "" : " --joints " + joints)
    << " -o run.pot --forcefield run.ff   # and the bonded model: OPTION forcefield run.ff (docs/forcefield.md)\n";
  return o.str();
}

// The keys mct and seed are option lines that runfile writes into run.inp. Three values of each
// make the nine tasks, and the base name must stay that of the constant volume run.
const char* const sweeptext =
    "# run.inp at three temperatures with three seeds each: nine tasks.\n"
    "#   vornax-sweep run sweep.toml --local\n"
    "#   vornax-sweep collect sweep.toml --plot final_energy,acceptance --x mct\n"
    "base = \"run.inp\"\n"
    "folder = \"sweep\"\n\n"
    "[vary]\n"
    "mct = [250, 298, 350]\n"
    "seed = [1, 2, 3]\n";

// Why the supercell is what it is, on o.
void tellsupercell(const SupercellChoice& c, double cutoff, std::ostream& o)
{
  // Expects a choice that was found, with crossdist filled in; studyfiles returns before this when
  // there is none. The 0.9 in the text repeats the one in choosesupercell.
  o << "Supercell " << c.n[0] << " x " << c.n[1] << " x " << c.n[2] << ": the fewest copies (then the most even) "
    << "whose cross-cell distance, " << fixed3(c.crossdist) << " A, reaches " << fixed3(c.want) << " A and that "
    << "frees every cluster. vornax needs " << fixed3(c.need) << " A (the largest of: the cut-off " << general(cutoff)
    << " A; twice the largest contact radius, " << fixed3(2 * c.maxradius) << " A; the largest cluster, "
    << fixed3(c.largest) << " A from its centre, over 0.9), and the cell may shrink to " << studyvolumeroom
    << " of its lengths in volume trials.\n";
}

// The temperature, seed, move and volume settings are fixed text here, while runfile writes them
// into the command files, so the two have to be kept in step.
void telltrials(const Trials& t, long clusters, bool given, std::ostream& o)
{
  o << "Trials " << t.trials << ": "
    << (given ? std::string("as given by --trials")
              : "500 per cluster (" + std::to_string(clusters) + " clusters), rounded up to thousands, at least 10000")
    << "; a log line every " << t.logfreq << " (100 lines), a frame every " << t.mcfreq << " (4 frames), a checkpoint "
    << "every " << t.checkpoint << " (10).\n"
    << "298 K, seed 1 (a run that repeats; vary it for independent runs), small moves of 0.1 A (the contact radii "
       "leave room for them) against big ones 19 to 1, as the bundled examples; npt.inp: 0.1 MPa, ln V steps of up "
       "to 0.01 in about one trial in 21, isotropic.\n";
}


// Everything after the import, in the study folder (the working folder): the
// report and each choice go to standard output and to import.txt.
bool studyfiles(Messages& log, const StudyRequest& q, const Framework& f, const std::string& imported)
{
  std::ostringstream o;
  std::string printed;  // for import.txt
  // Emptying the stream after each call makes every piece appear once on standard output and once,
  // in the same order, in printed. Text still in o is in neither, so a flush has to come before
  // anything that depends on the report being shown.
  const auto flush = [&] {
    std::cout << o.str() << std::flush;
    printed += o.str();
    o.str("");
  };
  o << imported << "\nStudy in " << q.folder << ":\n";
  o << "Cut-off " << general(q.cutoff) << " A: "
    << (q.cutoff == studycutoff
            ? "the default of the study, as documented for vornax-cif potentials (--cutoff R to change)"
            : "as given by --cutoff")
    << ".\n";
  const SupercellChoice c = choosesupercell(f, q.cutoff);
  // The import report and the cut-off are printed before the error, so the user sees what the
  // choice was based on.
  if (c.n[0] == 0) {
    flush();
    say(log, "ERROR: no supercell of up to ", studymaxcopies, " x ", studymaxcopies, " x ", studymaxcopies,
        " reaches the cross-cell distance of ", fixed3(c.want), " A that the cut-off ", general(q.cutoff),
        " A and the clusters need: give a shorter --cutoff.");
    return false;
  }
  tellsupercell(c, q.cutoff, o);
  const int copies = c.n[0] * c.n[1] * c.n[2];
  std::string structure = "crystal.cif";
  const std::string cells = std::to_string(c.n[0]) + "x" + std::to_string(c.n[1]) + "x" + std::to_string(c.n[2]);
  // A 1 x 1 x 1 choice runs on crystal.cif itself, and no second file is written.
  if (copies > 1) {
    structure = "supercell-" + cells + ".cif";
    if (!supercellcif(log, "crystal.cif", structure, c.n[0], c.n[1], c.n[2])) return false;
  }
  // The counts grow with the number of cells: 4 polyhedra and 2 clusters per cell become 16 and 8
  // in a 2 x 2 x 1 supercell. prepare compares these with what vornax finds.
  const long polys = static_cast<long>(c.polys) * copies, clusters = static_cast<long>(c.clusters) * copies;
  o << "Expected from the suggested lines: " << polys << " polyhedra and " << clusters << " clusters in "
    << structure << " (" << c.polys << " and " << c.clusters << " per cell, " << copies
    << (copies > 1 ? " cells" : " cell") << ").\n";
  const std::string blocks = suggestedblocks(imported);
  const std::string joints = reactivelist(f);
  // The title is the file's name without folder and extension, with A to Z made lower case, so
  // MOF-5.cif gives mof-5.
  std::string title = fs::path(q.cif).stem().string();
  for (char& ch : title)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // This has to be on disk before prepare runs vornax on it. A list of joints that is not empty is
  // what asks for transform.
  if (!writetext(log, "prepare.inp", preparefile(title, blocks, structure, !joints.empty()))) return false;

  const std::string vornax = findvornax();
  bool prepared = false;
  if (vornax.empty()) {
    say(log, "NOTE: vornax was found neither beside vornax-cif nor on the PATH; prepare the structure with: cd ",
        q.folder, " && vornax prepare.inp 2> prepare.log");
  } else {
    // What is known so far is printed before vornax starts, so it is already on the screen while
    // vornax works and stays there if it fails.
    flush();
    if (!prepare(log, vornax, polys, clusters, o)) return false;
    prepared = true;
    // The g(r) to compare with experiment: every site, one atom per site.
    o << "Site RDF prepared-sites.*.rdf: vornax-cif rdf prepared.cif prepared-sites\n";
    // Reads the prepared.cif that the step above has just had written, so it belongs in this
    // branch only.
    if (!siterdfcif(log, "prepared.cif", "prepared-sites", 0.1, 10.0, o)) return false;
  }
  PotentialRequest p;
  // The tables are made from the crystal or supercell file rather than from prepared.cif, which
  // exists at this point only if vornax was found.
  p.structure = structure;
  p.cutoff = q.cutoff;
  std::istringstream names(joints);
  // An empty list yields no names, so p.joints stays empty. The depth and range of the joints are
  // not set here, which is why the report below can call them defaults.
  for (std::string e; std::getline(names, e, ',');) p.joints.push_back(e);
  p.output = "run.pot";
  if (!writepotentials(log, p)) return false;
  o << "Potentials run.pot: vornax-cif potentials " << structure << " --cutoff " << general(q.cutoff)
    << (joints.empty() ? std::string(" (no reactive element, so no joints)")
                       : " --joints " + joints + " (the reactive elements, joints of the default depth " +
                             general(p.jointdepth) + " kJ/mol and range " + general(p.jointrange) + " A)")
    << ".\n";
  // The clusters are those of the whole supercell, not of one cell, so the number of trials grows
  // with the copies.
  const Trials t = choosetrials(q.trials, static_cast<int>(clusters));
  telltrials(t, clusters, q.trials > 0, o);
  if (!writetext(log, "run.inp", runfile(title, blocks, t, "run", false)) ||
      !writetext(log, "npt.inp", runfile(title, blocks, t, "npt", true)) ||
      !writetext(log, "sweep.toml", sweeptext) ||
      !writetext(log, "README", readme(fs::path(q.cif).filename().string(), structure, cells, joints, q.cutoff,
                                       prepared, mcfilename("run", t.trials, mcframewidth(static_cast<std::int32_t>(t.trials))))))
    return false;
  o << "Wrote crystal.cif, " << (copies > 1 ? structure + ", " : std::string()) << "prepare.inp, "
    << (prepared ? "prepared.cif, prepared.bonds, prepared-sites.*.rdf, " : "") << "run.pot, run.inp, npt.inp, sweep.toml and README in "
    << q.folder << "; next: cd " << q.folder << " && vornax run.inp 2> run.err (README lists the rest).\n";
  // The last flush moves the closing lines into printed, so it must come before import.txt is
  // written. That file is written last, and a step that fails earlier returns without it.
  flush();
  return writetext(log, "import.txt", printed);
}

}  // namespace

bool writestudy(Messages& log, const StudyRequest& q)
{
  std::error_code ec;
  // The path is made absolute before the working folder changes; a relative one would afterwards
  // be looked up inside the study folder.
  const fs::path cif = fs::absolute(q.cif, ec);
  // A folder that is already there is no error, so a study can be written into an existing one.
  fs::create_directories(q.folder, ec);
  if (ec || !fs::is_directory(q.folder)) {
    say(log, "ERROR: the study folder ", q.folder, " cannot be made.");
    return false;
  }
  // The steps below use bare file names such as crystal.cif and rely on this change of folder.
  // From here on q.folder serves only as text in messages, since a relative one would no longer
  // lead to the same place.
  const fs::path back = fs::current_path();
  fs::current_path(q.folder);
  std::ostringstream report;
  Framework f;
  bool ok = importcrystal(log, cif.string(), "crystal.cif", q.tolerance, report, f);
  // The report goes along as text because studyfiles takes the suggested command lines out of it.
  if (ok) ok = studyfiles(log, q, f, report.str());
  // A failed import and a failed study both come through here, so the caller gets its own working
  // folder back in either case.
  fs::current_path(back);
  return ok;
}
