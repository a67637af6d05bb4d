// Runs the built program as a user would: in a directory of the test's choice, with no display and
// standard input at its end, capturing standard output, standard error and how the process ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../file_helpers.h"

namespace program {

struct Result {
    std::string out;
    std::string err;
    int exit_code = -1; // -1 when the process was ended by a signal
    int signal = 0;
};

// Starts the program in `dir` with `args`; `started` (if given) runs in the parent once the child exists,
// with its process id and the file its standard output goes to. A run that takes longer than
// `timeout_seconds` is killed and reported as such.
template <typename Started>
Result run_in(const std::string &dir, const std::vector<std::string> &args, Started started,
              int timeout_seconds = 60) {
    test_files::ScratchDir capture;
    const std::string out_path = capture / "stdout", err_path = capture / "stderr";
    // Everything the child needs is made before the fork, so that it only calls what is safe there.
    std::vector<std::string> words{ZARV_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char **e = environ; *e != nullptr; e++)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) environment.push_back(*e);
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execve(ZARV_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    Result result;
    if (pid < 0) return result;
    started(pid, out_path);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.err = "(killed after the time limit)";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.out = test_files::read_file(out_path);
    result.err = test_files::read_file(err_path);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

inline Result run_in(const std::string &dir, const std::vector<std::string> &args) {
    return run_in(dir, args, [](pid_t, const std::string &) {});
}

} // namespace program
