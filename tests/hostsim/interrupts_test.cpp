// On an interrupt: temporary files go, and a registered action runs instead of
// the end, once; the next interrupt ends the program all the same.
#include "program/interrupts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <csignal>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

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
    _close(file.fd);
#else
    close(file.fd);
#endif
    hostsim::remove_temporary_file(file.path);
    EXPECT_FALSE(fs::exists(file.path));
    fs::remove_all(dir);
}

#if !defined(_WIN32)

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
        sleep(1);
        if (!fs::exists(file.path)) _exit(12);  // kept: the program goes on writing it
        raise(SIGINT);  // ends it
        sleep(5);
        _exit(13);
    }
    ASSERT_GT(pid, 0);
    close(ran[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    char got[4] = {};
    EXPECT_EQ(read(ran[0], got, sizeof got), 1) << "the action ran once";
    close(ran[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
        << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "status");
    EXPECT_TRUE(fs::is_empty(dir)) << "a temporary file was left";
    fs::remove_all(dir);
}

#else

TEST(interrupts, ctrl_c_runs_the_actions_once_then_ends_removing_the_temporary_files)
{
    GTEST_SKIP() << "a console control event cannot be sent to a process under test here";
}

#endif

}  // namespace
