// bsn-print-input: the installed program's own behaviour, and the copy
// built for the tests, which loads the modules of the tests' module
// directory: one with an example text, one without get_config_text and
// libdebrix.  The loader's own error texts are not compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test.h"

// Exercises the program from two sides: as a separate process, where exit status, standard output
// and standard error are compared, and by calling builtin_input_text directly, since the program's
// source is included into this test. The process tests use the copy in kPrinter where they need
// known modules, and the installed program for its own entries. The path defined here applies only
// to the included source, so it has no effect on the programs that run_tool starts.
#define VARROW_MODULE_DIR "/nonexistent"
// The included source brings its own main. Renamed, it cannot clash with the entry point of the
// test binary; the define has to precede the include and be undone after it.
#define main bsn_print_input_main
#include "bsn_print_input.cpp"
#undef main

namespace {

using tool_test::run_tool;
using varrow_test::lines_of;

class PrintInput : public tool_test::ToolTest {};

const std::string kPrinter = VARROW_PRINT_INPUT_TEST;
// An error's numeric code follows this prefix directly, so the expected messages below begin with
// "3: ", "1: " or "0: ".
const std::string kError = "Error: Error ";

bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// The short options and an upper-case CONFIG must give the same text, so the name of the input
// file is matched without regard to case.
TEST_F(PrintInput, PrintsTheTextOfAModule) {
  const tool_test::Outcome r = run_tool(kPrinter, {"--module=example_text", "--file=config"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "first line: 1\nsecond line: 2\n");
  EXPECT_EQ(r.err, "");
  const tool_test::Outcome shorts = run_tool(kPrinter, {"-m", "example_text", "-f", "CONFIG"});
  EXPECT_EQ(shorts.out, r.out);
}

TEST_F(PrintInput, PrintsTheDebrisFlowExample) {
#ifndef VARROW_TEST_HAS_DEBRIX
  GTEST_SKIP() << "libdebrix is not built";
#else
  const tool_test::Outcome r = run_tool(kPrinter, {"--module=debrix", "--file=config"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "yield strength (Pa): 100\nkinematic viscosity: 0.083\nartificial viscosity: 0.5\n"
            "time step (s): 0.02\nmaximum run time (min): 240\n");
  const tool_test::Outcome none = run_tool(kPrinter, {"--module=debrix", "--file=bathy"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, kError + "3: bsn-print-error-quark: bsn-print-input: module debrix does "
                               "not have input file bathy\n" + tool_test::kExitLine);
#endif
}

// Code 3 stands for a module without the requested text, 1 for one without get_config_text, and 0
// for one that is not loaded.
TEST_F(PrintInput, ReportsWhatAModuleLacks) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--module=example_text", "--file=bathy"},
       "3: bsn-print-error-quark: bsn-print-input: module example_text does not have input file "
       "bathy\n"},
      {{"--module=example_text"},
       "3: bsn-print-error-quark: bsn-print-input: module example_text does not have input file"},
      {{"--module=no_text", "--file=config"}, "1: bsn-print-error-quark: bsn-print-input: no_text: "},
      {{"--module=no_such_module", "--file=config"}, "0: bsn-print-error-quark: bsn-print-input: "},
      // Only the module directory is searched.
      {{"--module=../modules/example_text", "--file=config"},
       "0: bsn-print-error-quark: bsn-print-input: ../modules/example_text: a module is named, "
       "not given by a path\n"},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool(kPrinter, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    // Only the start is compared, because the loader's wording may follow. For no_such_module that
    // is 13 characters of kError plus 43 of the message, so the first 56.
    EXPECT_EQ(r.err.substr(0, kError.size() + c.message.size()), kError + c.message) << r.err;
    EXPECT_TRUE(has(r.err, tool_test::kExitLine)) << r.err;
  }
}

TEST_F(PrintInput, TheInstalledProgramsOwnEntries) {
  // A file without a module is no error: the program ends with status 0 and prints nothing.
  const tool_test::Outcome none = run_tool("bsn-print-input", {"--file=config"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");

  const tool_test::Outcome version = run_tool("bsn-print-input", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(lines_of(version.out).at(0), "bsn-print-input 0.1.0");
  EXPECT_EQ(version.err, tool_test::kExitLine);

  // The 1 here belongs to GLib's option parser, not to the module errors, so the quark's name is
  // needed to tell them apart.
  const tool_test::Outcome bad = run_tool("bsn-print-input", {"--verbose=loud"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(has(bad.err, "Error: Error 1: g-option-context-error-quark: bsn-print-input: "))
      << bad.err;

  const tool_test::Outcome missing =
      run_tool("bsn-print-input", {"--module=no_such_module", "-f", "config"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(has(missing.err, "Error: Error 0: bsn-print-error-quark: bsn-print-input: "))
      << missing.err;
}

TEST(PrintInputTexts, TheProgramsOwnExamples) {
  const struct {
    const char *name;
    size_t lines;
    const char *first;
    const char *last;
  } cases[] = {
      {"config", 13, "[ global ]", "process file:     earth_epoch.kvf"},
      {"Bathy-1D", 4, "# First column is cross-shore distance (m)", "100000; -180"},
      {"bathy-2d", 18, "# Elevations are in meters. ",
       "0; -20; -40; -60; -80; -100; -120; -140; -160; -180"},
      {"HYDRO", 31, "[ 'Season 1' ]", "Depth (m): 2.0"},
      {"sediment", 54, "--- 'Grain 1 (bedload)' ---", "compaction coefficient (-): 0.000000368"},
  };
  for (const auto &c : cases) {
    char *text = builtin_input_text(c.name);
    // Stops before lines_of would be handed a null pointer. The returned text belongs to the
    // caller, who releases it with g_free.
    ASSERT_NE(text, nullptr) << c.name;
    const std::vector<std::string> lines = lines_of(text);
    EXPECT_EQ(lines.size(), c.lines) << c.name;
    EXPECT_EQ(lines.front(), c.first) << c.name;
    EXPECT_EQ(lines.back(), c.last) << c.name;
    g_free(text);
  }
  char *sediment = builtin_input_text("sediment");
  // "process" is a second name for the sediment text, returned as a separate allocation, hence the
  // two g_free calls.
  char *process = builtin_input_text("process");
  EXPECT_STREQ(process, sediment);
  EXPECT_TRUE(has(sediment, "--- 'Grain 3' ---\ngrain size (microns): 40\n"));
  g_free(sediment);
  g_free(process);
  char *hydro = builtin_input_text("hydro");
  EXPECT_TRUE(has(hydro, "[ 'Season 2' ]\nDuration (y): 3m\nBedload (kg/s): 200.0\n"
                         "Suspended load concentration (kg/m^3): 2.5, 2.5, 2.5, 2.5\n"));
  g_free(hydro);
  // An unknown name and a null name both give null, which leaves nothing to free.
  EXPECT_EQ(builtin_input_text("epoch"), nullptr);
  EXPECT_EQ(builtin_input_text(NULL), nullptr);
}
