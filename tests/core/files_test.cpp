// Output files written whole or not at all: the partial file beside the
// target, the rename at the end, devices written in place, failures that
// leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <vornax/core/files.h>
#include "support/capture.h"
#include "support/e2e.h"

using namespace vornax;

namespace fs = std::filesystem;

TEST(OutputFiles, TheNameAppearsOnlyWhenTheFileIsComplete)
{
  Messages log;
  const std::string name = scratchpath("whole.txt");
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  ASSERT_TRUE(openoutput(log, outfile, name));
  out << "first line\n";
  out.flush();
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(readtextfile(name + ".vornax-part"), "first line\n");
  out << "second line\n";
  EXPECT_TRUE(closeoutput(log, outfile, name));
  EXPECT_EQ(readtextfile(name), "first line\nsecond line\n");
  EXPECT_FALSE(fs::exists(name + ".vornax-part"));
}

TEST(OutputFiles, AnEarlierFileStaysWholeUntilItsReplacementIs)
{
  Messages log;
  const std::string name = scratchpath("replaced.txt");
  std::ofstream(name) << "old text\n";
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  ASSERT_TRUE(openoutput(log, outfile, name));
  out << "new";
  out.flush();
  EXPECT_EQ(readtextfile(name), "old text\n");
  EXPECT_TRUE(closeoutput(log, outfile, name));
  EXPECT_EQ(readtextfile(name), "new");
  EXPECT_EQ(fs::status(name).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(OutputFiles, AFailedWriteLeavesNothingAndKeepsTheEarlierFile)
{
  Messages log;
  const std::string name = scratchpath("failed.txt");
  std::ofstream(name) << "kept\n";
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  ASSERT_TRUE(openoutput(log, outfile, name));
  out << "lost";
  out.setstate(std::ios::badbit);  // as a full disc would leave it
  CaptureErr err;
  EXPECT_FALSE(closeoutput(err.log, outfile, name));
  EXPECT_EQ(err.str(), "ERROR: cannot write file " + name + "\n");
  EXPECT_EQ(readtextfile(name), "kept\n");
  EXPECT_FALSE(fs::exists(name + ".vornax-part"));
}

TEST(OutputFiles, AFileThatCannotBeCreatedLeavesNothing)
{
  const std::string folder = scratchpath("missing-folder");
  const std::string name = folder + "/x.txt";
  OutputFile outfile;
  CaptureErr err;
  EXPECT_FALSE(openoutput(err.log, outfile, name));
  EXPECT_EQ(err.str(), "ERROR: cannot write file " + name + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(folder));

  // A folder under the name is not replaced either.
  const std::string dir = scratchpath("a-folder");
  fs::create_directory(dir);
  OutputFile otherfile;
  EXPECT_FALSE(openoutput(err.log, otherfile, dir));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(fs::exists(dir + ".vornax-part"));
}

TEST(OutputFiles, ADeviceIsWrittenInPlace)
{
  Messages log;
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  ASSERT_TRUE(openoutput(log, outfile, "/dev/null"));
  out << "gone\n";
  EXPECT_TRUE(closeoutput(log, outfile, "/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists("/dev/null.vornax-part"));
}

TEST(OutputFiles, ALinkStaysALinkAndItsFileGetsTheText)
{
  Messages log;
  const std::string file = scratchpath("linked-file.txt");
  const std::string link = scratchpath("the-link.txt");
  std::ofstream(file) << "before\n";
  fs::create_symlink(file, link);
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  ASSERT_TRUE(openoutput(log, outfile, link));
  out << "after\n";
  EXPECT_TRUE(closeoutput(log, outfile, link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readtextfile(file), "after\n");
}

TEST(OutputFiles, AStreamFileIsWrittenInPlaceAsItGrows)
{
  Messages log;
  const std::string name = scratchpath("stream.log");
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  ASSERT_TRUE(openstream(log, outfile, name));
  out << "line 1\n";
  out.flush();
  EXPECT_EQ(readtextfile(name), "line 1\n");
  EXPECT_TRUE(closeoutput(log, outfile, name));
  EXPECT_EQ(readtextfile(name), "line 1\n");
  EXPECT_FALSE(fs::exists(name + ".vornax-part"));
}

// A name the folder takes, but too long to take the partial suffix as well
// (most file systems stop at 255 bytes a name): written whole all the same,
// with nothing left beside it; a name too long for the folder is refused and
// leaves nothing either.
TEST(OutputFiles, ANameNearTheLengthLimitIsStillWritten)
{
  Messages log;
  const std::string folder = fs::path(scratchpath("long")).string();
  fs::create_directories(folder);
  for (const std::size_t length : {std::size_t{244}, std::size_t{250}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string name = folder + "/" + std::string(length - 4, 'n') + ".cif";
    OutputFile outfile;
    std::ofstream& out = outfile.out;
    ASSERT_TRUE(openoutput(log, outfile, name));
    out << "text\n";
    out.flush();
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(closeoutput(log, outfile, name));
    EXPECT_EQ(readtextfile(name), "text\n");
    // The same name again replaces it, through the same partial file.
    ASSERT_TRUE(openoutput(log, outfile, name));
    out << "again\n";
    EXPECT_TRUE(closeoutput(log, outfile, name));
    EXPECT_EQ(readtextfile(name), "again\n");
  }
  const std::string toolong = folder + "/" + std::string(256, 'n');
  CaptureErr capture;
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  const bool opened = openoutput(capture.log, outfile, toolong);
  if (opened) out << "text\n";
  EXPECT_FALSE(opened && closeoutput(capture.log, outfile, toolong));
  EXPECT_EQ(capture.str(), "ERROR: cannot write file " + toolong + ": File name too long\n");
  // The three files written, and no partial file beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}
