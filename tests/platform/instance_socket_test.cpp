#include "platform/instance_socket.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

std::filesystem::path fresh_socket_path() {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("quillon-socket-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    return dir / "audio.halvane.quillon";
}

} // namespace

TEST(InstanceSocket, NoServerMeansNoInstance) {
    auto path = fresh_socket_path();
    EXPECT_EQ(platform::send_instance_message(path, "open"), platform::SendResult::NoInstance);
}

TEST(InstanceSocket, DeliversAMessageAndCutsALongOneAfterTheChunkThatPassesTheLimit) {
    auto path = fresh_socket_path();
    auto server = platform::InstanceServer::bind(path);
    ASSERT_TRUE(server) << server.error();
    struct Case {
        std::size_t size;
        std::size_t expected;
    };
    for (Case c : {Case{4, 4}, Case{8192, 8192}, Case{20000, 8192 + 4096}}) {
        std::string message(c.size, 'x');
        std::thread client(
            [&] { EXPECT_EQ(platform::send_instance_message(path, message), platform::SendResult::Sent); });
        auto received = server->receive();
        client.join();
        ASSERT_TRUE(received);
        EXPECT_EQ(received->size(), c.expected) << "message of " << c.size;
    }
}

TEST(InstanceSocket, ReplacesAStaleSocketButNotALiveOne) {
    auto path = fresh_socket_path();
    {
        // A socket file nobody listens on, as a crashed instance leaves it.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto server = platform::InstanceServer::bind(path);
    ASSERT_TRUE(server) << server.error();
    auto second = platform::InstanceServer::bind(path);
    EXPECT_FALSE(second);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
