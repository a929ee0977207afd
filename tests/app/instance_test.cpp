/*
 * Checks how a second start of the program reaches the running one. The arguments become one
 * message, the sender hands it over through a socket path, and the server thread posts its text to
 * the proxy, where the test polls for it. The sender must wait until the socket file exists, as
 * with no server it reports NoInstance.
 */
#include "app/instance.h"
#include "fakes.h"
#include "platform/instance_socket.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

TEST(Instance, MessageForTheArguments) {
    using Args = std::vector<std::string>;
    struct Case {
        Args arguments;
        const char* message;
    };
    const Case cases[] = {
        {{}, "open"},
        {{"--verbose"}, "open"},
        {{"quillon://a", "quillon://b"}, "quillon://a"},
        {{"quillon://a", "--quit"}, "quit"},
        {{"--QUIT"}, "open"},
        {{"--quit "}, "open"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::instance_message_for(c.arguments), c.message);
}

TEST(Instance, ServerPostsTrimmedTextsAndSkipsBlankOnes) {
    auto dir = std::filesystem::temp_directory_path() / ("quillon-instance-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "audio.halvane.quillon";
    auto waker = std::make_shared<fakes::Waker>();
    app::Proxy proxy(waker);
    // The thread is detached and may outlive this test, so it captures copies of the proxy and the
    // path.
    std::thread([proxy, path] { app::single_instance_pipe_server(proxy, path); }).detach();
    for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    ASSERT_EQ(app::hand_off_to_running_instance(path, " \n\t\r\n"), app::HandOff::Delivered);
    ASSERT_EQ(app::hand_off_to_running_instance(path, "quit \n"), app::HandOff::Delivered);
    // 0xFF can't occur in valid UTF-8, so it arrives as U+FFFD, the bytes EF BF BD.
    ASSERT_EQ(app::hand_off_to_running_instance(path, "\xff open"), app::HandOff::Delivered);

    std::vector<std::string> texts;
    // Polls for up to 400 × 5 ms = 2 s. The blank message went first, so posting it would spoil
    // the list.
    for (int i = 0; i < 400 && texts.size() < 2; ++i) {
        for (app::UserEvent& event : proxy.take_posted())
            texts.push_back(std::get<app::InstanceMessage>(event).text);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"quit", "\xEF\xBF\xBD open"}));
}

TEST(Instance, NoServerMeansNoInstanceAtOnce) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app::hand_off_to_running_instance("/nonexistent/quillon.sock", "open"),
              app::HandOff::NoInstance);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}
