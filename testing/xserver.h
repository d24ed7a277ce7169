// A virtual X server of the test process's own, so that window tests run side
// by side without sharing a display, a keyboard focus or a clipboard.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    /// Stops the server.
    ~PrivateXServer();

    /// Starts Xvfb on a display number it picks itself (1024 x 768, 24 bits)
    /// and points DISPLAY at it. False with the reason when it cannot start
    /// (DISPLAY is then left as it was).
    bool Start(std::string& error);
    /// The same without touching DISPLAY: a second display beside the test
    /// process's own, for the programs a test runs.
    bool Launch(std::string& error);

    /// ":N" once started.
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace testing_support
