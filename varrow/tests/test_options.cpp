// The command line of varrow, its prompts, the project directory and the
// project information file.  Parsing sets the verbosity, and the set-up
// enters directories and reads standard input: those checks run in child
// processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "utils.h"
#include "varrow_options.h"
#include "varrow_test.h"
#include "varrow_version.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

// A command line whose words stay owned here.
struct Command_line {
  // The program name goes in first and the addresses are taken afterwards, because an insertion
  // moves the strings and would leave argv pointing at the wrong place. For the same reason words
  // must not change once the object is built, and a copy of the object would still point into the
  // strings of the first one.
  explicit Command_line(std::vector<std::string> w) : words(std::move(w)) {
    words.insert(words.begin(), "varrow");
    for (auto &s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  // The count comes from words, so it leaves out the null pointer that ends argv, as for main. For
  // {"-2"} words holds "varrow" and "-2", argc is 2 and argv has 3 entries.
  int argc() const { return (int)words.size(); }
  std::vector<std::string> words;
  std::vector<char *> argv;
};

// The command line is a local and dies on return, so the options must not keep pointers into its
// words. On success the caller releases the result with varrow_options_destroy; on a refused
// command line the result is NULL and error is set.
Varrow_options *parse(const std::vector<std::string> &words, GError **error) {
  Command_line line(words);
  return varrow_parse_command_line(line.argc(), line.argv.data(), error);
}

std::string opt(const std::optional<std::string> &s) { return s ? *s : "<none>"; }

// The order of the names is part of the comparison, and a ";" follows the last one too: river and
// plume give "river;plume;", and an empty list gives an empty string.
std::string joined(const std::vector<std::string> &v) {
  std::string s;
  for (const auto &x : v) s += x + ";";
  return s;
}

// Standard input of the calling (child) process reads text.
void feed_stdin(const std::string &text) {
  // The file is made in the current directory, so this must run before the set-up enters another
  // one. The stream stays open across that change, and the answers can still be read afterwards.
  write_file("stdin.txt", text);
  ASSERT_NE(freopen("stdin.txt", "r", stdin), nullptr);
}

// Standard error of the calling (child) process goes to a file.
void catch_stderr() { ASSERT_NE(freopen("stderr.txt", "w", stderr), nullptr); }

// The name is relative, so this finds the text only while the process is still in the directory
// where catch_stderr opened the file. The flush brings the file up to date before it is read by
// name.
std::string caught_stderr() {
  fflush(stderr);
  return read_file("stderr.txt");
}

}  // namespace

// The tests create files under bare relative names and compare the current directory with dir_, so
// they rely on the fixture having entered dir_ before a test body starts.
class Options : public varrow_test::TempDir {};

// ---- Parsing -----------------------------------------------------------------

struct Parse_case {
  const char *what;
  std::vector<std::string> words;
  gint32 mode_3d, mode_2d;
  const char *init_file, *input_dir, *out_file, *working_dir, *run_desc;
  // Two of these do not start at 0: set_signals is 1 until --no-signals clears it, and verbosity
  // is -1 until a level is given, which tells "no level" apart from level 0.
  gint32 just_plume, just_rng, summary, set_signals, warn, verbosity, verbose;
  const char *active_procs;  // joined with ";" after every name
};

TEST_F(Options, EveryOptionFillsItsField) {
  // The last three cases settle which list of processes applies: -p alone selects plume, river and
  // bbl; -r beside it replaces them with earthquake and storms; and a process named with -a
  // replaces the list that -p would give. The just_plume flag stays 1 in all three, so the flags
  // record what was typed and active_procs records the outcome.
  const Parse_case cases[] = {
      {"defaults", {}, 0, 0, "<none>", "<none>", "<none>", "<none>", "<none>", 0, 0, 0, 1, 0,
       -1, 0, ""},
      {"long names",
       {"--3-dim", "--init-file=a.init", "--out-file=o.out", "--working-dir=w", "--input-dir=in",
        "--msg=first run", "--active-proc=river", "--active-proc=plume", "--just-plume",
        "--just-rng", "--summary", "--no-signals", "--warn", "--verbosity=3", "--verbose",
        "--bio-k=1.5", "--bio-r=2", "--bio-depth=0.1"},
       1, 0, "a.init", "in", "o.out", "w", "first run", 1, 1, 1, 0, 1, 3, 1, "river;plume;"},
      {"short names",
       {"-2", "-i", "b.init", "-o", "p.out", "-d", "/tmp/w", "-I", "/in", "-m", "", "-a", "bbl",
        "-p", "-r", "-s", "-w", "-l", "5", "-V", "-S"},
       0, 1, "b.init", "/in", "p.out", "/tmp/w", "", 1, 1, 1, 1, 1, 5, 1, "bbl;"},
      {"just the plume", {"-p"}, 0, 0, "<none>", "<none>", "<none>", "<none>", "<none>", 1, 0, 0,
       1, 0, -1, 0, "plume;river;bbl;"},
      {"the rng processes win", {"-p", "-r"}, 0, 0, "<none>", "<none>", "<none>", "<none>",
       "<none>", 1, 1, 0, 1, 0, -1, 0, "earthquake;storms;"},
      {"a named process wins", {"-a", "river", "-p"}, 0, 0, "<none>", "<none>", "<none>",
       "<none>", "<none>", 1, 0, 0, 1, 0, -1, 0, "river;"},
  };
  for (const Parse_case &k : cases) {
    SCOPED_TRACE(k.what);
    varrow_test::in_child([&] {
      GError *error = NULL;
      Varrow_options *o = parse(k.words, &error);
      // ADD_FAILURE does not stop the function, so the return is needed to keep the checks below
      // from reading through a null pointer. It leaves the lambda, not the test, and the next case
      // still runs.
      if (!o) {
        ADD_FAILURE() << (error->message);
        return;
      }
      EXPECT_EQ(o->mode_3d, k.mode_3d) << ("mode_3d");
      EXPECT_EQ(o->mode_2d, k.mode_2d) << ("mode_2d");
      EXPECT_EQ(opt(o->init_file), std::string(k.init_file)) << ("init_file");
      EXPECT_EQ(opt(o->input_dir), std::string(k.input_dir)) << ("input_dir");
      EXPECT_EQ(opt(o->out_file), std::string(k.out_file)) << ("out_file");
      EXPECT_EQ(opt(o->working_dir), std::string(k.working_dir)) << ("working_dir");
      EXPECT_EQ(opt(o->run_desc), std::string(k.run_desc)) << ("run_desc");
      EXPECT_EQ(o->just_plume, k.just_plume) << ("just_plume");
      EXPECT_EQ(o->just_rng, k.just_rng) << ("just_rng");
      EXPECT_EQ(o->summary, k.summary) << ("summary");
      EXPECT_EQ(o->set_signals, k.set_signals) << ("set_signals");
      EXPECT_EQ(o->warn, k.warn) << ("warn");
      EXPECT_EQ(o->verbosity, k.verbosity) << ("verbosity");
      EXPECT_EQ(o->verbose, k.verbose) << ("verbose");
      EXPECT_EQ(o->version, 0) << ("version");
      EXPECT_EQ(joined(o->active_procs), std::string(k.active_procs)) << ("active_procs");
      varrow_options_destroy(o);
    });
  }
}

TEST_F(Options, ParsingLeavesTheCallersCommandLineWhole) {
  varrow_test::in_child([] {
    Command_line line({"-i", "a.init", "-2", "rest"});
    // GLib's option parser takes the words it recognises out of the argv it is given. Comparing
    // this copy of the pointers afterwards shows any word removed or reordered; the check of
    // argv[1] adds that the characters behind a pointer were not overwritten either.
    std::vector<char *> before = line.argv;
    GError *error = NULL;
    Varrow_options *o = varrow_parse_command_line(line.argc(), line.argv.data(), &error);
    EXPECT_TRUE(o != nullptr) << ("parsed");
    EXPECT_TRUE(line.argv == before) << ("argv untouched");
    EXPECT_EQ(std::string(line.argv[1]), std::string("-i")) << ("argv[1]");
    varrow_options_destroy(o);
  });
}

TEST_F(Options, VerbosityFollowsLevelVerboseAndSilent) {
  const struct {
    std::vector<std::string> words;
    // The level expected after parsing. An explicit level beats --verbose, which alone means 4, so
    // --verbosity=2 with --verbose gives 2; --silent beats both and gives 0, even beside
    // --verbosity=6.
    int level;
  } cases[] = {
      {{}, 0},
      {{"--verbose"}, 4},
      {{"--verbosity=2", "--verbose"}, 2},
      {{"-l", "6"}, 6},
      {{"--silent", "--verbosity=6"}, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.words));
    varrow_test::in_child([&] {
      GError *error = NULL;
      // The options can go at once, since the level under test is state of the process that
      // outlives them.
      varrow_options_destroy(parse(k.words, &error));
      EXPECT_TRUE(error == nullptr) << ("no error");
      EXPECT_EQ(utl_get_verbosity_level(), k.level) << ("verbosity level");
    });
  }
}

TEST_F(Options, BadCommandLinesGiveGlibErrors) {
  const struct {
    std::vector<std::string> words;
    // An option that lacks its argument, as --init-file does here, is expected to give the same
    // code as one whose argument cannot be converted to a number.
    int code;
  } cases[] = {
      {{"--no-such-option"}, G_OPTION_ERROR_UNKNOWN_OPTION},
      {{"--verbosity=many"}, G_OPTION_ERROR_BAD_VALUE},
      {{"--bio-depth=deep"}, G_OPTION_ERROR_BAD_VALUE},
      {{"--init-file"}, G_OPTION_ERROR_BAD_VALUE},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.words));
    varrow_test::in_child([&] {
      GError *error = NULL;
      EXPECT_TRUE(parse(k.words, &error) == nullptr) << ("no options");
      EXPECT_TRUE(error && error->domain == G_OPTION_ERROR) << ("GLib option error");
      if (error) { EXPECT_EQ(error->code, k.code) << ("code"); }
      // The verbosity is left as it was: every level still shows.
      EXPECT_EQ(utl_get_verbosity_level(), 6) << ("verbosity level");
    });
  }
}

TEST_F(Options, BothModesAreRefusedWithCodeSix) {
  // The second command line puts another option between the two modes and uses the long names, so
  // the refusal cannot depend on the modes being neighbours or on their spelling.
  for (const auto &words : {std::vector<std::string>{"-2", "-3"},
                            std::vector<std::string>{"--3-dim", "-i", "x", "--2-dim"}}) {
    GError *error = NULL;
    EXPECT_EQ(parse(words, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, varrow_error_quark());
    EXPECT_STREQ(g_quark_to_string(error->domain), "varrow-error-quark");
    // The code is written as a number on purpose of the check: reordering the error enumeration so
    // that this error gets another value fails here.
    EXPECT_EQ(error->code, 6);
    EXPECT_STREQ(error->message, "Mode must be either 2D or 3D");
    g_error_free(error);
  }
}

TEST_F(Options, VersionEndsTheProgramEvenOnABadCommandLine) {
  for (const auto &words : {std::vector<std::string>{"--version"},
                            std::vector<std::string>{"-2", "-3", "-v"}}) {
    // EXPECT_EXIT matches the child's standard error, here required to be empty, so standard
    // output is sent to a file and read afterwards. Status 3 means that parse returned instead of
    // ending the program. As _exit does not flush, the version text reaches the file through
    // parse's own exit or flush.
    EXPECT_EXIT(
        {
          ASSERT_NE(freopen("stdout.txt", "w", stdout), nullptr);
          GError *error = NULL;
          parse(words, &error);
          _exit(3);
        },
        ExitedWithCode(0), "^$");
    EXPECT_THAT(read_file("stdout.txt"),
                ::testing::StartsWith("varrow (64-bit) " VARROW_VERSION "\n"));
  }
}

TEST_F(Options, AnErrorAlreadySetParsesNothing) {
  GError *error = g_error_new_literal(G_FILE_ERROR, 1, "earlier");
  // "-2" alone is a valid command line, so the NULL can come from nothing but the error that was
  // already set.
  EXPECT_EQ(parse({"-2"}, &error), nullptr);
  EXPECT_STREQ(error->message, "earlier");
  g_error_free(error);
}

// ---- Prompts -------------------------------------------------------------------

TEST_F(Options, PromptsAskForTheWorkingDirectoryAndTheInitializationFile) {
  varrow_test::in_child([] {
    // The blanks around the first answer must be stripped: "  runs/first  " is expected back as
    // "runs/first".
    feed_stdin("  runs/first  \nbasin_2d.init\n");
    catch_stderr();
    char *cwd = g_get_current_dir();
    char *dir = g_strdup("given");
    char *file = NULL;
    char *result = varrow_get_file_name_interactively(&dir, &file);
    // The result is the same pointer as file, not a second copy, so it must not be freed
    // separately below.
    EXPECT_TRUE(result == file) << ("the initialization file is returned");
    EXPECT_EQ(std::string(dir), std::string("runs/first")) << ("working directory");
    EXPECT_EQ(std::string(file), std::string("basin_2d.init")) << ("initialization file");
    const std::string err = caught_stderr();
    const std::string head = "---\n--- This is varrow " VARROW_VERSION "\n";
    EXPECT_EQ(err.substr(0, head.size()), head) << ("banner");
    // The default offered is the current directory, not the "given" that dir held on entry. The
    // second question follows the first on one line because the answers come from a file and no
    // typed newline is echoed.
    const std::string questions = std::string("---\n\nSet the working directory [") + cwd +
                                  "] : Specify an initialization file [basin.init] : \n"
                                  "Working directory        : runs/first\n"
                                  "Initialization file      : basin_2d.init\n";
    // The banner was checked at the front, this compares the tail. The size test comes first
    // because the subtraction is unsigned and would wrap around for a text shorter than the
    // questions.
    EXPECT_TRUE(err.size() >= questions.size() &&
                  err.compare(err.size() - questions.size(), questions.size(), questions) == 0) << (("questions and answers: " + err).c_str());
    g_free(cwd);
    g_free(dir);
    g_free(file);
  });
}

TEST_F(Options, EmptyAnswersAndTheEndOfInputTakeTheDefaults) {
  varrow_test::in_child([] {
    feed_stdin("\n");
    catch_stderr();
    char *cwd = g_get_current_dir();
    // The starting values are the reverse of those in the test above, a NULL directory and a file
    // already named; "old.init" is neither kept nor offered as the answer.
    char *dir = NULL;
    char *file = g_strdup("old.init");
    varrow_get_file_name_interactively(&dir, &file);
    EXPECT_EQ(std::string(dir), std::string(cwd)) << ("working directory");
    // The second question meets the end of its input: the empty string.
    EXPECT_EQ(std::string(file), std::string("")) << ("initialization file");
    g_free(cwd);
    g_free(dir);
    g_free(file);
  });
}

// ---- Project directory -----------------------------------------------------------

struct Project_setup {
  // The strings are heap copies because the set-up takes their addresses and may put others in
  // their place; whatever is there at the end is freed by the destructor. An object must therefore
  // not be copied, or both would free the same strings.
  char *init_file = NULL;
  char *input_dir = NULL;
  char *working_dir = NULL;
  GError *error = NULL;
  gboolean ok = FALSE;
  // Construction runs the set-up at once, and with it the change of current directory, so objects
  // are made inside a child process. g_strdup passes NULL through, which lets a test leave an
  // argument out.
  Project_setup(const char *file, const char *in, const char *work) {
    init_file = g_strdup(file);
    input_dir = g_strdup(in);
    working_dir = g_strdup(work);
    ok = varrow_setup_project_dir(&init_file, &input_dir, &working_dir, &error);
  }
  ~Project_setup() {
    g_free(init_file);
    g_free(input_dir);
    g_free(working_dir);
    // g_free accepts NULL but g_error_free does not, hence the test.
    if (error) g_error_free(error);
  }
};

std::string current_dir() {
  char *cwd = g_get_current_dir();
  std::string s(cwd);
  g_free(cwd);
  return s;
}

TEST_F(Options, TheWorkingDirectoryIsMadeWithItsParentsAndEntered) {
  const std::string top = dir_;
  write_file("basin.init", "");
  varrow_test::in_child([&] {
    // The path is absolute because the set-up ends in a/b/c, where the plain name basin.init would
    // find nothing.
    const std::string init = top + "/basin.init";
    Project_setup s(init.c_str(), NULL, "a/b/c");
    EXPECT_TRUE(s.ok) << (s.error ? s.error->message : "ok");
    EXPECT_EQ(current_dir(), top + "/a/b/c") << ("current directory");
    EXPECT_EQ(std::string(s.input_dir), std::string(".")) << ("input directory");
    struct stat st;
    // All three owner bits must be present: a mode of 0500 masked with 0700 gives 0500 and fails
    // the comparison.
    EXPECT_TRUE(stat(".", &st) == 0 && (st.st_mode & S_IRWXU) == S_IRWXU) << ("owner rwx");
  });
}

TEST_F(Options, TheInputDirectoryIsLookedForInsideTheWorkingDirectory) {
  ASSERT_EQ(g_mkdir_with_parents("work/in", 0755), 0);
  write_file("work/in/basin.init", "");
  ASSERT_EQ(g_mkdir("in", 0755), 0);
  write_file("in/other.init", "");
  varrow_test::in_child([] {
    Project_setup s("basin.init", "in", "work");
    EXPECT_TRUE(s.ok) << (s.error ? s.error->message : "ok");
  });
  // in/other.init lies beside the working directory, not inside it.
  varrow_test::in_child([] {
    // Each child starts again from the top directory, as the first one's change of directory ended
    // with it. After entering work, "in" means work/in, which holds basin.init but no other.init.
    Project_setup s("other.init", "in", "work");
    EXPECT_TRUE(!s.ok) << ("refused");
    if (s.error) {
      // "in/other.init: " is 15 characters long, 13 for the path and 2 for the colon and blank.
      EXPECT_EQ(std::string(s.error->message).substr(0, 15), std::string("in/other.init: "))
          << "message";
    }
  });
}

TEST_F(Options, SetUpFailuresNameTheirPath) {
  write_file("a_file", "");
  write_file("basin.init", "");
  ASSERT_EQ(g_mkdir("dir.init", 0755), 0);
  const std::string top = dir_;
  const struct {
    const char *what;
    const char *file, *in, *work;
    int code;
    // The path the message must start with. A relative initialization file appears joined to the
    // input directory, "./missing.init", an absolute one as it was given.
    std::string path;
  } cases[] = {
      {"working directory under a file", "basin.init", ".", "a_file/sub", G_FILE_ERROR_NOTDIR,
       "a_file/sub"},
      {"working directory is a file", "basin.init", ".", "a_file", G_FILE_ERROR_NOTDIR,
       "a_file"},
      {"missing input directory", "basin.init", "none", ".", G_FILE_ERROR_NOENT, "none"},
      {"input directory is a file", "basin.init", "a_file", ".", G_FILE_ERROR_NOTDIR,
       "a_file"},
      {"missing initialization file", "missing.init", ".", ".", G_FILE_ERROR_NOENT,
       "./missing.init"},
      {"initialization file is a directory", "dir.init", ".", ".", G_FILE_ERROR_ISDIR,
       "./dir.init"},
      {"missing absolute initialization file", "/no/such/basin.init", ".", ".",
       G_FILE_ERROR_NOENT, "/no/such/basin.init"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    varrow_test::in_child([&] {
      // Each case spoils one argument and keeps the other two valid, so the code and the path
      // together identify the step that refused.
      Project_setup s(k.file, k.in, k.work);
      EXPECT_TRUE(!s.ok) << ("refused");
      if (!s.error) {
        ADD_FAILURE() << ("no error");
        return;
      }
      EXPECT_EQ(s.error->domain, G_FILE_ERROR) << ("file error");
      EXPECT_EQ(s.error->code, k.code) << ("code");
      const std::string m = s.error->message;
      // The 2 covers the colon and blank: for "none" the first 6 characters must be "none: ".
      EXPECT_EQ(m.substr(0, k.path.size() + 2), k.path + ": ") << ("message names the path");
    });
  }
}

TEST_F(Options, AnAbsoluteInitializationFileIsUsedAsItIs) {
  // The input directory exists but is empty, so it passes its own check, and joining the file's
  // name to it could not find basin.init.
  ASSERT_EQ(g_mkdir("in", 0755), 0);
  write_file("basin.init", "");
  const std::string init = dir_ + "/basin.init";
  varrow_test::in_child([&] {
    Project_setup s(init.c_str(), "in", ".");
    EXPECT_TRUE(s.ok) << (s.error ? s.error->message : "ok");
    EXPECT_EQ(std::string(s.init_file), init) << ("initialization file");
  });
}

TEST_F(Options, AnUnreadableWorkingDirectoryIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads and writes every directory";
  // Mode 0500 leaves the owner reading and entering and takes away writing alone. There is no
  // basin.init inside either, but that would give G_FILE_ERROR_NOENT, so the code checked below
  // shows that the permissions were what refused.
  ASSERT_EQ(g_mkdir("locked", 0500), 0);
  varrow_test::in_child([] {
    Project_setup s("basin.init", ".", "locked");
    EXPECT_TRUE(!s.ok) << ("refused");
    if (s.error) { EXPECT_EQ(s.error->code, (int)G_FILE_ERROR_ACCES) << ("code"); }
  });
}

TEST_F(Options, WithoutAnInitializationFileBothQuestionsAreAsked) {
  ASSERT_EQ(g_mkdir_with_parents("answered/in", 0755), 0);
  write_file("answered/in/my.init", "");
  const std::string top = dir_;
  varrow_test::in_child([&] {
    feed_stdin("answered\nmy.init\n");
    catch_stderr();
    // The NULL file is what triggers the questions. The answer "answered" then replaces "given",
    // and my.init is looked for in answered/in, yet init_file keeps the answer without the
    // directory in front.
    Project_setup s(NULL, "in", "given");
    EXPECT_TRUE(s.ok) << (s.error ? s.error->message : "ok");
    EXPECT_EQ(std::string(s.working_dir), std::string("answered")) << ("working directory");
    EXPECT_EQ(std::string(s.init_file), std::string("my.init")) << ("initialization file");
    EXPECT_EQ(current_dir(), top + "/answered") << ("current directory");
    // The path is built from top because the process now stands in "answered", where a relative
    // "given" would be missing in any case.
    EXPECT_TRUE(!g_file_test((top + "/given").c_str(), G_FILE_TEST_EXISTS)) << ("given not made");
  });
}

TEST_F(Options, AnErrorAlreadySetSetsUpNothing) {
  char *file = NULL, *in = NULL, *work = g_strdup("never");
  GError *error = g_error_new_literal(G_FILE_ERROR, 1, "earlier");
  // This runs in the test's own process, without a child or prepared input, because the set-up
  // must return before it asks a question or enters a directory.
  EXPECT_FALSE(varrow_setup_project_dir(&file, &in, &work, &error));
  EXPECT_STREQ(error->message, "earlier");
  EXPECT_FALSE(g_file_test("never", G_FILE_TEST_EXISTS));
  g_error_free(error);
  g_free(work);
}

// ---- Project information file ------------------------------------------------------

std::string info_val(Utl_project *p, const char *key) {
  char *v = utl_project_get_info_val(p, key);
  std::string s = v ? v : "<none>";
  g_free(v);
  return s;
}

std::string today() {
  GDate *d = g_date_new();
  g_date_set_time_t(d, time(NULL));
  char buf[64];
  g_date_strftime(buf, sizeof buf, "%d/%m/%Y", d);
  g_date_free(d);
  return buf;
}

TEST_F(Options, TheInformationFileRecordsTheRun) {
  const int n = varrow_print_info_file("basin.init", "runs/first",
                                       "varrow -i basin.init -m first run", "first run");
  EXPECT_GT(n, 0);
  const std::string text = read_file("varrow.info");
  // The return value is the number of bytes written, so it must equal the size of the file.
  EXPECT_EQ((int)text.size(), n);
  Utl_project *p = utl_load_project("varrow.info");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(info_val(p, "RUN DESCRIPTION"), "first run");
  EXPECT_EQ(info_val(p, "VERSION"), VARROW_VERSION);
  EXPECT_EQ(info_val(p, "CREATED"), today());
  EXPECT_EQ(info_val(p, "PROGRAM"), "varrow");
  EXPECT_EQ(info_val(p, "COMMAND-LINE OPTIONS"), "-i basin.init -m first run");
  // The directory recorded is the one the process stands in, not the "runs/first" passed in the
  // call.
  EXPECT_EQ(info_val(p, "RUN DIRECTORY"), dir_);
  utl_destroy_project(p);
  // The program's keys follow the library's, in this order.
  const size_t desc = text.find("RUN DESCRIPTION=first run\n");
  ASSERT_NE(desc, std::string::npos);
  // The comparison runs to the end of the text, so a key added after COMMAND-LINE OPTIONS fails it
  // as surely as a changed order does.
  EXPECT_EQ(text.substr(desc), "RUN DESCRIPTION=first run\nVERSION=" VARROW_VERSION
                               "\nCREATED=" + today() +
                                   "\nPROGRAM=varrow\nCOMMAND-LINE OPTIONS=-i basin.init -m "
                                   "first run\n");
  EXPECT_LT(text.find("RUN DIRECTORY="), desc);
}

TEST_F(Options, AnEmptyDescriptionIsStoredWithoutAQuestion) {
  Utl_project *p = utl_create_project("varrow");
  ::testing::internal::CaptureStderr();
  // An empty description differs from NULL, which makes the program ask. The question goes to
  // standard error, so an empty capture shows that none was put.
  fill_varrow_info_file(p, "varrow -2", "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(info_val(p, "RUN DESCRIPTION"), "");
  EXPECT_EQ(info_val(p, "COMMAND-LINE OPTIONS"), "-2");
  utl_destroy_project(p);
}

TEST_F(Options, AOneWordCommandStoresNoProgramNorOptions) {
  Utl_project *p = utl_create_project("varrow");
  ::testing::internal::CaptureStderr();
  fill_varrow_info_file(p, "varrow", "d");
  // The program named alone is a valid command line: no requirement.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(info_val(p, "PROGRAM"), "<none>");
  EXPECT_EQ(info_val(p, "COMMAND-LINE OPTIONS"), "<none>");
  EXPECT_EQ(info_val(p, "VERSION"), VARROW_VERSION);
  utl_destroy_project(p);
}

TEST_F(Options, WithoutADescriptionTheLastRunsIsOffered) {
  // This run leaves a varrow.info in the current directory, and the children below take their
  // offered description from it.
  varrow_print_info_file("basin.init", ".", "varrow -i basin.init", "the first run");
  varrow_test::in_child([] {
    feed_stdin("\n");
    catch_stderr();
    varrow_print_info_file("basin.init", ".", "varrow -i basin.init", NULL);
    // The whole of standard error is compared, so the question must be the one thing printed. The
    // empty answer then accepts the text in brackets.
    EXPECT_EQ(caught_stderr(), std::string("RUN DESCRIPTION [the first run] : ")) << ("question");
    Utl_project *p = utl_load_project("varrow.info");
    EXPECT_EQ(info_val(p, "RUN DESCRIPTION"), std::string("the first run")) << ("description");
    utl_destroy_project(p);
  });
  // The first child rewrote varrow.info with the same description, so this one is offered "the
  // first run" as well; here a typed answer must replace it.
  varrow_test::in_child([] {
    feed_stdin("the second run\n");
    catch_stderr();
    varrow_print_info_file("basin.init", ".", "varrow -i basin.init", NULL);
    Utl_project *p = utl_load_project("varrow.info");
    EXPECT_EQ(info_val(p, "RUN DESCRIPTION"), std::string("the second run")) << ("description");
    utl_destroy_project(p);
  });
}
