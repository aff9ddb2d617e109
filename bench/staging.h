// A scratch directory for the programs under measurement: copies of ulkprog
// with their own settings files (the program reads Ulkprog.ini beside its
// executable), a working directory for the communication log, and a private
// runtime directory holding the dispatcher socket.
#pragma once

#include <string>

struct Staging {
    std::string root;
    std::string workDir;
    std::string runtimeDir;
    std::string DispatcherPath() const;
    // A copy of ulkprog in a directory of its own, set to the terminal at
    // 127.0.0.1:port with the given unattended time-out. Returns its path.
    std::string UlkprogFor(int port, double timeoutSeconds, const std::string& name) const;
    // The same for any program that reads Ulkprog.ini beside itself
    // (ulkprog.exe under Wine), copied as `fileName`.
    std::string WithSettings(const std::string& program, const std::string& fileName, int port, double timeoutSeconds,
                             const std::string& name) const;
    // A copy of `program` as `fileName` in a directory of its own.
    std::string CopyProgram(const std::string& program, const std::string& fileName, const std::string& name) const;

    static Staging Create();
    void Remove() const;
};

// Paths of the built programs.
extern const char* const kUlkprogPath;
extern const char* const kTermsimPath;
extern const char* const kFloorPath;
extern const char* const kWindowBenchPath;
extern const char* const kClickBenchPath;
