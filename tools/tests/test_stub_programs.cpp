// The five programs without work, run as programs, and the routines they
// keep, compiled here from the programs' own sources (their mains renamed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test.h"

// Checks programs that do no work in two ways: run as processes, which must end at once in
// silence, and through the routines in their sources, which are compiled into this test and called
// directly. The sources are included with main renamed, because a test program can have only one
// main of its own. stub-empty is only run, not included.
#define main stub_switch_main
#include "stub_switch.cpp"
#undef main
// Each rename is undone before the next, since main may not be redefined to another name while
// still defined. All four sources share one translation unit, so their global names must not
// clash.
#define main bsnrescale_main
#include "bsnrescale.cpp"
#undef main
#define main stub_river_main
#include "stub_river.cpp"
#undef main
#define main bsn2binary_main
#include "bsn2binary.cpp"
#undef main

namespace {

class StubPrograms : public tool_test::ToolTest {};

}  // namespace

TEST_F(StubPrograms, EveryOneEndsAtOnceWithNothingDone) {
  const std::vector<std::vector<std::string>> command_lines = {
      {}, {"--help"}, {"help=yes"}, {"-o", "out.txt", "in.txt"}, {"--version"}};
  for (const char *program : {"stub-switch", "bsnrescale", "stub-river", "stub-empty", "bsn2binary"})
    for (const auto &args : command_lines) {
      // The programs must also ignore waiting input, whatever the arguments.
      const tool_test::Outcome r = tool_test::run_tool(program, args, "standard input left unread");
      EXPECT_EQ(r.status, 0) << program;
      EXPECT_EQ(r.out, "") << program;
      EXPECT_EQ(r.err, "") << program;
    }
  // Nothing written where a real program would write.
  EXPECT_FALSE(g_file_test("out.txt", G_FILE_TEST_EXISTS));
}

TEST_F(StubPrograms, TheSwitchRoutinesByTypeCode) {
  const struct {
    int type;
    int first;
    double second;
    double third;
  } cases[] = {
      // a = 1, b = 5, c = 4: a - c < 1e-5 for type 0.
      {0, 1, 3., 4.},
      {1, 1, 4., 5.},
      {2, 2, 4., 5.},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(switch_first(c.type, 1., 5., 4.), c.first) << c.type;
    EXPECT_DOUBLE_EQ(switch_second(c.type, 1., 5., 4.), c.second) << c.type;
    EXPECT_DOUBLE_EQ(switch_third(c.type, 1., 5., 4.), c.third) << c.type;
  }
  // With a and c exchanged, a - c = 3 is no longer below 1e-5, so type 0 gives the other answer.
  EXPECT_EQ(switch_first(0, 4., 5., 1.), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(switch_first(3, 1., 2., 3.), 0);
  EXPECT_EQ(switch_second(-1, 1., 2., 3.), 0.);
  EXPECT_EQ(switch_third(7, 1., 2., 3.), 0.);
  const std::string err = testing::internal::GetCapturedStderr();
  // Type codes outside 0 to 2 return zero and log one line each: three calls, three lines.
  EXPECT_EQ(varrow_test::lines_of(err).size(), 3u) << err;
  EXPECT_NE(err.find("stub_switch.cpp : line "), std::string::npos) << err;
  EXPECT_NE(err.find(" : should not be reached\n"), std::string::npos) << err;
}

TEST_F(StubPrograms, TheRiverBuilderSharesTheDischargeOutEvenly) {
  // Velocity, width and depth each get the cube root of the discharge: 2 * 2 * 2 = 8.
  Bsn_hydro *h = hydro_of_discharge(8.);
  EXPECT_EQ(bsn_hydro_size(h), 1);
  EXPECT_DOUBLE_EQ(bsn_hydro_velocity(h), 2.);
  EXPECT_DOUBLE_EQ(bsn_hydro_width(h), 2.);
  EXPECT_DOUBLE_EQ(bsn_hydro_depth(h), 2.);
  EXPECT_DOUBLE_EQ(bsn_hydro_water_flux(h), 8.);
  EXPECT_EQ(bsn_hydro_bedload(h), 0.);
  EXPECT_EQ(bsn_hydro_nth_concentration(h, 0), 0.);
  // The record belongs to the caller, and the EXPECT checks above let the test go on to release
  // it.
  bsn_hydro_destroy(h);
}

TEST_F(StubPrograms, TheKeptTexts) {
  testing::internal::CaptureStderr();
  bsnrescale_usage(FALSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Usage: bsnrescale [help] [options] [parameters] [filein]\n");
  // GoogleTest allows one capture of standard error at a time, so the first must be collected
  // before this one starts.
  testing::internal::CaptureStderr();
  bsnrescale_usage(TRUE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Usage: bsnrescale [help] [options] [parameters] [filein]\nOptions:\n"
            "\t-o FILENAME -- Write ouput to the file, FILENAME. [ stdout ]\nParameters:\n"
            "\tlow=      -- Lower limit for scaling. [ 0 ]\n"
            "\thigh=     -- Upper limit for scaling. [ 1 ]\nInput Files:\n"
            "\tfilein      -- File of varrow output data. [ stdin ]\n");

  std::vector<std::string> lines;
  for (const char *const *l = bsn2binary_help().lines(); *l; ++l) lines.push_back(*l);
  // Stops on a wrong count, because lines[1] and lines[7] are read below.
  ASSERT_EQ(lines.size(), 9u);
  for (const std::string &l : lines) EXPECT_EQ(l.size(), 77u) << l;
  EXPECT_EQ(lines[1].substr(0, 43), " bsn2binary [options] [parameters] [filein]");
  EXPECT_EQ(lines[7].substr(0, 57), "  -hfile      - print a help message on the file formats.");
}
