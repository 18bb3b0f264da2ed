// hostsim_run.h -- hostsim run as a program by the tests: a folder of its own for each test.
#ifndef HOSTSIM_RUN_H
#define HOSTSIM_RUN_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <sys/wait.h>
#endif

namespace fs = std::filesystem;

// Shared by the test files of hostsim_tests: one fixture for all.
namespace hostsim_test {

inline std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

struct run_result {
    int status;
    std::string out;
    std::string err;
};

inline std::string shell_quoted(const std::string &text) { return "\"" + text + "\""; }

// A path of the build machine as the program under test sees it: under wine,
// the build machine's root is drive Z.
inline std::string native_path(const std::string &path)
{
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/') {
        std::string windows = "Z:" + path;
        for (char &c : windows)
            if (c == '/') c = '\\';
        return windows;
    }
#endif
    return path;
}

inline const fs::path examples_dir = native_path(EXAMPLES_DIR);

// A folder of its own for each test, removed afterwards.
class hostsim_run : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("hostsim_test_" + std::to_string(std::random_device{}()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }

    std::string at(const std::string &name) const { return (dir_ / name).string(); }

    // Runs hostsim with `args` (each "@/" replaced by this test's folder) and `input` on stdin.
    run_result run(std::vector<std::string> args, const std::string &input = "") const
    {
        return run_as(HOSTSIM_PATH, std::move(args), input);
    }

    // The same, of the hostsim at `program` (a copy of it elsewhere).
    run_result run_as(const std::string &program, std::vector<std::string> args, const std::string &input = "") const
    {
        std::string command = shell_quoted(native_path(program));
        for (std::string arg : args) {
            for (std::size_t p; (p = arg.find("@/")) != std::string::npos;) arg.replace(p, 2, dir_.string() + "/");
            command += " " + shell_quoted(arg);
        }
        write_file(dir_ / "stdin.txt", input);
        command += " < " + shell_quoted(at("stdin.txt")) + " > " + shell_quoted(at("stdout.txt")) + " 2> " +
                   shell_quoted(at("stderr.txt"));
#if defined(_WIN32)
        command = "\"" + command + "\"";  // cmd /c drops the outermost quotes
#endif
        int status = std::system(command.c_str());
#if !defined(_WIN32)
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return {status, read_file(dir_ / "stdout.txt"), read_file(dir_ / "stderr.txt")};
    }

    fs::path dir_;
};

}  // namespace hostsim_test

using namespace hostsim_test;

#endif  // HOSTSIM_RUN_H
