// A download lands beside its local name first; what sits at that name is
// replaced, never written through.

#include "platform/ftp/FtpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A loopback port that nobody listens on: it was bound and let go.
unsigned closedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(s);
  return ntohs(address.sin_port);
}

TEST(FtpClientTest, WhatSitsAtThePartialNameIsReplacedNeverWrittenThrough) {
  std::string model = (fs::temp_directory_path() / "ftp-XXXXXX").string();
  ASSERT_NE(::mkdtemp(model.data()), nullptr);
  const fs::path folder = model;
  fs::create_directories(folder / "card");
  const fs::path outside = folder / "outside.txt";
  const fs::path local = folder / "card" / ".p.q_p.download";
  const fs::path partial = local.string() + FtpClient::kPartialSuffix;
  const struct {
    const char* what;
    bool link;
  } cases[] = {{"a link to a file outside", true}, {"a partial file a killed run left", false}};
  for (const auto& c : cases) {
    std::ofstream(outside.string()) << "precious";
    if (c.link) {
      fs::create_symlink(outside, partial);
    } else {
      std::ofstream(partial.string()) << "stale";
    }
    FtpClient client;
    // The transfer fails at the connection, after the partial file was made.
    EXPECT_FALSE(client.login("127.0.0.1", closedPort(), "u", "p", ""));
    EXPECT_FALSE(client.retr("p.q_p", local.string())) << c.what;
    EXPECT_EQ(textOf(outside), "precious") << c.what;
    EXPECT_TRUE(fs::is_empty(folder / "card")) << c.what;
    fs::remove(partial);
  }
  fs::remove_all(folder);
}

}  // namespace

