/*
 * Runs real programs and checks what comes back about them. A test fills in a process description,
 * passes it to run, and reads output, exit code, signal and the flags for cancellation, timeout
 * and cut output from the result. A program that can't be started gives an error instead of a
 * result, while one that exits badly still gives a result. Further tests cover streaming
 * callbacks, the child's environment, descriptors and signals, the reaping of children, the search
 * for programs on PATH, and the text shown for failures.
 */
#include "sys/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/process_scratch.hpp"

namespace quorvane::sys {
namespace {

namespace fs = std::filesystem;

fs::path scratchDir() {
  return test_support::processScratchDir();
}

using namespace std::chrono_literals;

// Runs a script through the shell, for tests that need redirection, background jobs or exit codes
// of their own choosing.
Result<ProcessResult> sh(std::string script, Capture capture = Capture::Stdout) {
  return run({.argv = {"sh", "-c", std::move(script)}, .capture = capture});
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, because the pointer from getenv may not stay
    // valid once the variable changes.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; string literals do.
  const char* name_;
  // Empty when the variable was not set at all, in which case the destructor removes it rather
  // than leaving it set to nothing.
  std::optional<std::string> old_;
};

TEST(ProcessRun, CapturesTheRequestedStreams) {
  struct Case {
    Capture capture;
    std::string expected;
  };
  // The combined row also fixes the order: the error line must stay between the two output lines
  // that were written around it.
  const Case cases[] = {
      {Capture::Stdout, "out1\nout2\n"},
      {Capture::Combined, "out1\nerr\nout2\n"},
      {Capture::None, ""},
  };
  for (const auto& c : cases) {
    auto result = sh("echo out1; echo err >&2; echo out2", c.capture);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(result->ok());
    EXPECT_EQ(result->output, c.expected) << static_cast<int>(c.capture);
  }
}

// Binary output larger than a pipe's buffer reaches the caller whole and in
// order, with stderr left out and nothing kept in the result.
TEST(ProcessRun, ChunksHandStdoutOverAsItIsRead) {
  std::string received;
  std::size_t chunks = 0;
  // The shell turns zero bytes into 300000 letters, so a lost or repeated piece changes the
  // length.
  auto result = run({.argv = {"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' 'z'; echo err >&2"},
                     .capture = Capture::Chunks,
                     .onChunk = [&](std::string_view chunk) {
                       received.append(chunk);
                       ++chunks;
                     }});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(result->ok());
  EXPECT_EQ(received, std::string(300000, 'z'));
  EXPECT_GT(chunks, 1u);
  EXPECT_EQ(result->output, "");
}

TEST(ProcessRun, ReportsExitStatusesAndSignals) {
  struct Case {
    std::string script;
    int exitCode, signal;
    std::string text;
  };
  // In the last two rows the shell kills itself through $$. Death by signal is told apart from an
  // exit by the code -1, and a clean exit has an empty text.
  const Case cases[] = {
      {"exit 0", 0, 0, ""},
      {"exit 1", 1, 0, "exit status 1"},
      {"exit 7", 7, 0, "exit status 7"},
      {"kill -TERM $$", -1, SIGTERM, "signal: terminated"},
      {"kill -KILL $$", -1, SIGKILL, "signal: killed"},
  };
  for (const auto& c : cases) {
    auto result = sh(c.script);
    ASSERT_TRUE(result) << c.script;
    EXPECT_EQ(result->exitCode, c.exitCode) << c.script;
    EXPECT_EQ(result->signal, c.signal) << c.script;
    EXPECT_EQ(result->ok(), c.text.empty()) << c.script;
    EXPECT_EQ(result->exitErrorText(), c.text) << c.script;
  }
}

TEST(ProcessRun, AProgramThatCannotStartIsAStartError) {
  // A bare name is searched for on PATH and fails with the "exec:" wording; a name containing a
  // slash is started directly and fails with the "fork/exec" wording below.
  auto missing = run({.argv = {"quorvane-no-such-program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "exec: \"quorvane-no-such-program\": executable file not found in $PATH");

  auto dir = scratchDir() / "process-noexec";
  fs::create_directories(dir);
  auto script = dir / "not-executable";
  std::ofstream(script) << "#!/bin/sh\necho hi\n";
  // Readable and writable but not executable, so starting it is refused even for root.
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
  auto denied = run({.argv = {script.string()}});
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message, "fork/exec " + script.string() + ": permission denied");

  auto gone = run({.argv = {(dir / "absent").string()}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message,
            "fork/exec " + (dir / "absent").string() + ": no such file or directory");
}

TEST(ProcessRun, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  // The printf program repeats its format for the remaining arguments, so the bars show where one
  // argument ends and the next begins. A shell would have expanded $HOME and split at the
  // semicolon.
  auto result = run({.argv = {"printf", "%s|", "a b", "$HOME", "; rm -rf /", "'q'"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output, "a b|$HOME|; rm -rf /|'q'|");
}

TEST(ProcessRun, ChildGetsTheServiceEnvironmentPlusAdditions) {
  ScopedEnv inherited("QUORVANE_TEST_INHERITED", "from-service");
  ScopedEnv overridden("QUORVANE_TEST_OVERRIDDEN", "old");
  auto result =
      run({.argv = {"sh", "-c",
                    "echo \"$QUORVANE_TEST_INHERITED,$QUORVANE_TEST_OVERRIDDEN,"
                    "$QUORVANE_TEST_EXTRA\"; env | grep -c ^QUORVANE_TEST_OVERRIDDEN="},
           .extraEnv = {{"QUORVANE_TEST_OVERRIDDEN", "new"}, {"QUORVANE_TEST_EXTRA", "x=y"}}});
  ASSERT_TRUE(result);
  // The final 1 is grep's count of lines for the overridden variable: the new value must replace
  // the old entry, not join it as a duplicate. The value x=y shows that an equals sign inside a
  // value survives.
  EXPECT_EQ(result->output, "from-service,new,x=y\n1\n");
}

TEST(ProcessRun, StdinIsEmptySoReadersDoNotHang) {
  // With no arguments cat reads its input to the end, so it would wait forever on an input that
  // stays open.
  auto result = run({.argv = {"cat"}});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok());
  EXPECT_EQ(result->output, "");
}

TEST(ProcessRun, ChildInheritsOnlyTheStandardDescriptors) {
  // Opened without close-on-exec on purpose: the runner must still not pass it on.
  int leaky = ::open("/dev/null", O_RDONLY);
  // A lower number would be one of the standard descriptors, which the child is meant to have.
  ASSERT_GE(leaky, 3);
  std::string fd = std::to_string(leaky);
  // The shell looks itself up under /proc and prints the descriptors that are open, so the leaked
  // number would appear as a fourth line.
  auto result = sh("for fd in 0 1 2 " + fd + "; do test -e /proc/$$/fd/$fd && echo $fd; done");
  ::close(leaky);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output, "0\n1\n2\n");
}

// The standard signals (1-31) of a /proc/PID/status signal set line.
unsigned long standardSignals(const std::string& status, const std::string& field) {
  size_t at = status.find(field + ":\t");
  EXPECT_NE(at, std::string::npos) << field;
  // Skips the field name with its colon and tab, then reads 16 hex digits. Signal n is bit n-1, so
  // the mask keeps the lowest 31 bits.
  return std::stoul(status.substr(at + field.size() + 2, 16), nullptr, 16) & 0x7fffffffUL;
}

TEST(ProcessRun, ChildGetsACleanSignalMaskAndDefaultHandlers) {
  // Blocked and ignored signals both carry over to a started program, so a child that merely
  // inherited them could not be stopped with SIGTERM. Both settings are undone before the
  // assertions, so a failure can't leak them into later tests.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  auto result = run({.argv = {"cat", "/proc/self/status"}});
  ::signal(SIGPIPE, oldPipe);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(result);
  // glibc itself leaves its two internal real-time signals ignored in a
  // spawned child; only the standard ones are the service's business.
  EXPECT_EQ(standardSignals(result->output, "SigBlk"), 0u);
  EXPECT_EQ(standardSignals(result->output, "SigIgn"), 0u);
}

TEST(ProcessRun, LinesAreHandedOverOneByOne) {
  std::vector<std::string> lines;
  auto result = run({.argv = {"printf", "alpha\nbeta\n\ngamma"},
                     .capture = Capture::Lines,
                     .onLine = [&](std::string_view line) { lines.emplace_back(line); }});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok());
  // The blank line is kept as an empty string, and the last line is delivered although no newline
  // ends it.
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha", "beta", "", "gamma"}));
}

TEST(ProcessRun, LinesStreamWhileTheProgramRunsAndCancellationKillsIt) {
  // The program only ends when cancelled, so seeing its first line proves streaming.
  auto cancel = std::make_shared<CancelSignal>();
  std::vector<std::string> lines;
  // With exec the sleep takes over the shell's process, so the kill hits the very program being
  // waited for.
  auto result = run({.argv = {"sh", "-c", "echo ready; exec sleep 600"},
                     .capture = Capture::Lines,
                     .cancel = cancel,
                     .onLine = [&](std::string_view line) {
                       lines.emplace_back(line);
                       cancel->fire();
                     }});
  ASSERT_TRUE(result);
  EXPECT_EQ(lines, std::vector<std::string>{"ready"});
  EXPECT_TRUE(result->cancelled);
  EXPECT_FALSE(result->ok());
  EXPECT_EQ(result->exitErrorText(), "signal: killed");
}

TEST(ProcessRun, CancellationFromAnotherThread) {
  auto cancel = std::make_shared<CancelSignal>();
  // The signal may fire before the program has started or after; either way the run must end as
  // cancelled.
  std::thread firer([cancel] { cancel->fire(); });
  auto result = run({.argv = {"sleep", "600"}, .capture = Capture::None, .cancel = cancel});
  firer.join();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->signal, SIGKILL);
}

TEST(ProcessRun, TimeLimitKillsTheProgramAndWhatItStarted) {
  // The background sleep holds the output pipe open as well.
  auto result = run({.argv = {"sh", "-c", "echo started; sleep 600 & wait"},
                     .capture = Capture::Combined,
                     .timeLimit = 100ms});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  EXPECT_FALSE(result->ok());
  EXPECT_EQ(result->signal, SIGKILL);
  EXPECT_EQ(result->output, "started\n");
}

// A program that would never end on its own: a script in the test's own
// directory that sleeps, as a stuck checker would.
TEST(ProcessRun, ARunOutOfTimeIsAnErrorNamingProgramAndLimit) {
  auto script = scratchDir() / "stuck-checker";
  std::ofstream(script) << "#!/bin/sh\necho checking\nexec sleep 600\n";
  fs::permissions(script, fs::perms::owner_all);
  auto result = run({.argv = {script.string()}, .capture = Capture::Combined, .timeLimit = 200ms});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  EXPECT_EQ(result->exitErrorText(), script.string() + " timed out after 200 ms");
  EXPECT_EQ(failureText(result), script.string() + " timed out after 200 ms");
  // Whole seconds are shown in seconds, and the 200 ms above in milliseconds.
  EXPECT_EQ(timeoutText("named-checkzone", 30s), "named-checkzone timed out after 30 s");
  // Without children waitpid returns -1 at once; an unreaped child would give its process id, and
  // a running one 0.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the killed child was left unreaped";
}

TEST(ProcessRun, EveryRunHasATimeLimitUnlessTheCallerRemovesIt) {
  // Left as constructed, because the default itself is under test.
  ProcessSpec job;
  ASSERT_TRUE(job.timeLimit);
  EXPECT_EQ(*job.timeLimit, limits::kDefault);
}

// Output past the cap is read and dropped: the program is not blocked on a
// full pipe, and memory stays bounded.
TEST(ProcessRun, CapturedOutputIsCapped) {
  // Asks for 100000 bytes more than is kept. The program must still end normally, which it can do
  // only if the surplus is drained.
  auto result =
      run({.argv = {"head", "-c", std::to_string(kMaxCapturedOutput + 100000), "/dev/zero"}});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok());
  EXPECT_TRUE(result->outputCut);
  EXPECT_EQ(result->output.size(), kMaxCapturedOutput);

  auto small = run({.argv = {"echo", "x"}});
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->outputCut);
}

TEST(ProcessRun, AGrandchildHoldingTheOutputOpenDoesNotBlockTheResult) {
  auto pidFile = scratchDir() / "process-grandchild.pid";
  // The background sleep inherits the shell's output, so the pipe stays open after the shell
  // exits; the result must follow the shell. The sleep's process id goes to a file so that the
  // test can stop it.
  auto result = sh("sleep 600 & echo $! > " + pidFile.string() + "; echo done");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output, "done\n");
  // Stays 0 if the file can't be opened. The check below matters, because kill with process id 0
  // would signal the test's own process group.
  pid_t grandchild = 0;
  std::ifstream(pidFile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  ::kill(grandchild, SIGKILL);
}

TEST(ProcessRun, LargeOutputIsReadWhileTheProgramWrites) {
  auto result = run({.argv = {"head", "-c", "3000000", "/dev/zero"}});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok());
  EXPECT_EQ(result->output.size(), 3000000u);
}

TEST(ProcessRun, ManyThreadsRunProcessesAtOnceAndNoZombieRemains) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 15; ++i) {
        // Unique to the thread and round, so output that ended up with the wrong caller is
        // noticed.
        std::string word = std::to_string(t) + "-" + std::to_string(i);
        auto result = run({.argv = {"echo", word}});
        if (!result || result->output != word + "\n") ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
  // ECHILD means that no child exists at all, which confirms that the -1 above did not come from
  // another error.
  EXPECT_EQ(errno, ECHILD);
}

TEST(LookPath, SearchesPathThenTheSbinDirectories) {
  auto empty = scratchDir() / "lookpath-empty";
  fs::create_directories(empty / "sh");  // a directory is not a program
  // PATH now holds nothing but a directory named sh, which must be passed over. The name named is
  // then found through the extra directories, so the test needs that program installed there.
  ScopedEnv path("PATH", empty.string());
  EXPECT_EQ(lookPath("named"), fs::path("/usr/sbin/named"));
  EXPECT_EQ(lookPath("sh"), std::nullopt);
  EXPECT_EQ(lookPath("quorvane-no-such-program"), std::nullopt);
  EXPECT_EQ(lookPath("/bin/sh"), fs::path("/bin/sh"));
}

TEST(LookPath, FirstMatchOnPathWins) {
  auto first = scratchDir() / "lookpath-first";
  fs::create_directories(first);
  std::ofstream(first / "echo") << "#!/bin/sh\nprintf shim\n";
  fs::permissions(first / "echo", fs::perms::owner_all);
  // The real echo stays reachable later on PATH, so only the order of the search decides which one
  // is taken.
  ScopedEnv path("PATH", first.string() + ":/usr/bin:/bin");
  EXPECT_EQ(lookPath("echo"), first / "echo");
  auto result = run({.argv = {"echo", "x"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output, "shim");
}

TEST(FailureText, StartErrorThenOutputThenExitStatus) {
  struct Case {
    std::vector<std::string> argv;
    std::string expected;
  };
  // The rows follow the order of choice: success gives nothing even when there was output, a
  // failure gives its trimmed output, a silent failure gives its exit status, and a failed start
  // gives the start error.
  const Case cases[] = {
      {{"sh", "-c", "echo fine"}, ""},
      {{"sh", "-c", "echo '  bad config  ' >&2; exit 1"}, "bad config"},
      {{"false"}, "exit status 1"},
      {{"quorvane-no-such-program"},
       "exec: \"quorvane-no-such-program\": executable file not found in $PATH"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText(run({.argv = c.argv, .capture = Capture::Combined})), c.expected)
        << c.argv.back();
  }
}

}  // namespace
}  // namespace quorvane::sys
