// On an interrupt: temporary files go, and a registered action runs instead of
// the end, once; the next interrupt ends the program all the same.
#include "program/interrupts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <csignal>
#  include <fcntl.h>
#  include <sys/mman.h>
#  include <sys/resource.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The random number keeps two calls apart even under one test name, as in the loop over messages
// below, and two runs of the tests at once. The tests look at what is left in the folder, so
// nothing else may write there. The caller removes it.
fs::path own_folder()
{
    fs::path dir = fs::temp_directory_path() /
                   ("hostsim_interrupts_" + std::to_string(std::random_device{}()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir;
}

TEST(interrupts, a_temporary_file_is_short_named_and_removed_when_asked)
{
    fs::path dir = own_folder();
    hostsim::temporary_file file;
    std::string error;
    ASSERT_TRUE(hostsim::make_temporary_file(dir.string(), &file, &error)) << error;
    EXPECT_LE(fs::path(file.path).filename().string().size(), 24u) << "a long output name must still fit";
    EXPECT_TRUE(fs::exists(file.path));
#if defined(_WIN32)
    // The file comes back open, and closing it falls to the caller. It is closed before the
    // removal because Windows as a rule refuses to delete a file that is still open.
    _close(file.fd);
#else
    close(file.fd);
#endif
    hostsim::remove_temporary_file(file.path);
    EXPECT_FALSE(fs::exists(file.path));
    fs::remove_all(dir);
}

#if !defined(_WIN32)

// The child raises the interrupts on itself, and the parent judges by the pipe and the wait
// status. A failed step in the child leaves by _exit with a code of its own, 10 to 13, which the
// parent prints.
TEST(interrupts, ctrl_c_runs_the_actions_once_then_ends_removing_the_temporary_files)
{
    fs::path dir = own_folder();
    int ran[2];
    ASSERT_EQ(pipe(ran), 0);
    pid_t pid = fork();
    if (pid == 0) {
        hostsim::handle_interrupts();
        hostsim::temporary_file file;
        std::string error;
        if (!hostsim::make_temporary_file(dir.string(), &file, &error)) _exit(10);
        hostsim::on_interrupt cancel([&] {
            if (write(ran[1], "c", 1) != 1) _exit(11);
        });
        raise(SIGINT);  // runs the action; the program carries on
        // Leaves time for a removal or an end that the first interrupt might set going, so that
        // the check after it would notice.
        sleep(1);
        if (!fs::exists(file.path)) _exit(12);  // kept: the program goes on writing it
        raise(SIGINT);  // ends it
        sleep(5);
        _exit(13);
    }
    ASSERT_GT(pid, 0);
    // With this write end open, the read below would wait for ever if the action had never run,
    // instead of returning 0.
    close(ran[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Room for more than one byte: an action run twice would make the read return 2. The child has
    // ended by then, so what it wrote is already in the pipe.
    char got[4] = {};
    EXPECT_EQ(read(ran[0], got, sizeof got), 1) << "the action ran once";
    close(ran[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
        << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "status");
    EXPECT_TRUE(fs::is_empty(dir)) << "a temporary file was left";
    fs::remove_all(dir);
}

// A file read through a mapping and cut short meanwhile: the temporary files
// go, and with a message set the run ends with it and exit code 2; without,
// by the bus error itself.
TEST(interrupts, a_mapped_file_cut_short_ends_the_run_removing_the_temporary_files)
{
    const std::string messages[] = {"hostsim: part.dxf: cut short while it was being read; nothing written", ""};
    for (const std::string &message : messages) {
        SCOPED_TRACE("message \"" + message + "\"");
        fs::path dir = own_folder();
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(err[1], STDERR_FILENO);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);  // the bus error's end leaves no core file behind
            hostsim::handle_interrupts();
            hostsim::set_cut_short_message(message);
            hostsim::temporary_file file;
            std::string error;
            if (!hostsim::make_temporary_file(dir.string(), &file, &error)) _exit(10);
            const std::string drawing = (dir / "part.dxf").string();
            const long page = sysconf(_SC_PAGESIZE);
            const int fd = open(drawing.c_str(), O_RDWR | O_CREAT, 0600);
            // The file is grown to three pages, mapped, then cut to nothing. The mapping keeps its
            // length, but touching a page wholly past the file's end raises SIGBUS.
            if (fd < 0 || ftruncate(fd, 3 * page) != 0) _exit(11);
            // Volatile, so that the compiler cannot drop the read that has to fault.
            auto *text = static_cast<volatile char *>(mmap(nullptr, 3 * page, PROT_READ, MAP_PRIVATE, fd, 0));
            if (text == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(12);
            char byte = text[2 * page];  // past the file's end now
            _exit(13 + byte);
        }
        ASSERT_GT(pid, 0);
        close(err[1]);
        int status = 0;
        // Waiting before reading works because the child prints one short line at most; more than
        // the pipe holds would block both processes.
        waitpid(pid, &status, 0);
        std::string printed;
        char buffer[256];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
        close(err[0]);
        if (message.empty()) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS)
                << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "status");
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2)
                << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "signalled");
            EXPECT_EQ(printed, message + "\n");
        }
        // The drawing is the test's own file and stays behind, so it is not counted. The message's
        // left.front() is evaluated only when the check fails, that is, when there is an entry.
        std::vector<std::string> left;
        for (const fs::directory_entry &entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "part.dxf") left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << "a temporary file was left: " << left.front();
        fs::remove_all(dir);
    }
}

#else

TEST(interrupts, ctrl_c_runs_the_actions_once_then_ends_removing_the_temporary_files)
{
    GTEST_SKIP() << "a console control event cannot be sent to a process under test here";
}

#endif

}  // namespace
