#include "tests/support/UXvfbServer.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TXvfbServer::TXvfbServer(int width, int height) {
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
        throw std::runtime_error("pipe failed");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(displayPipe[1]);
    FPid = fork();
    if (FPid == 0) {
        close(displayPipe[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // -noreset: by default the server resets when its last client leaves, and a client
        // connecting during the reset is refused. The tests' xdotool calls come and go while
        // the program starts, so its start would fail now and then.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(displayPipe[1]);
    std::string number;
    char c = 0;
    while (read(displayPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(displayPipe[0]);
    if (FPid < 0 || number.empty())
        throw std::runtime_error("Xvfb did not start");
    FDisplay = ":" + number;
}

TXvfbServer::~TXvfbServer() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
}
