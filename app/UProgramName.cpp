/*
 * Works out the path the program runs from and the short name it goes by.
 */
#include "app/UProgramName.h"

#include <cerrno>
#include <filesystem>

std::string ExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(program_invocation_name) : path.string();
}

std::string ProgramNameOf(const std::string& executablePath) {
    // With no slash, rfind gives npos and npos + 1 wraps to 0, keeping the whole string.
    std::string name = executablePath.substr(executablePath.rfind('/') + 1);
    if (const std::size_t extension = name.find(".exe"); extension != std::string::npos)
        name.erase(extension, 4);
    return name;
}
