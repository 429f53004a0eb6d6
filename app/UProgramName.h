#pragma once

#include <string>

/// The path of the running executable, as the system reports it (/proc/self/exe), else the
/// name the process was started by.
std::string ExecutablePath();

/// The program's short name for an executable path: the file name without its folder, with
/// the first ".exe" in it removed (letter case matched exactly).
std::string ProgramNameOf(const std::string& executablePath);
