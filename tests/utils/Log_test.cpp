#include "utils/Log.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// The program's calls into the system log land here, so the tests can see
// what syslog would keep and receive.
namespace {
const char* g_openedIdentity = nullptr;
int g_openedOption = 0, g_openedFacility = 0;
struct Entry {
  int priority;
  std::string text;
};
std::vector<Entry> g_entries;

void record(int priority, const char* format, va_list args) {
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  g_entries.push_back({priority, text});
}
}  // namespace

extern "C" {
void openlog(const char* identity, int option, int facility) {
  g_openedIdentity = identity;
  g_openedOption = option;
  g_openedFacility = facility;
}
void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record(priority, format, args);
  va_end(args);
}
void __syslog_chk(int priority, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record(priority, format, args);
  va_end(args);
}
}

namespace {

class LogTest : public testing::Test {
 protected:
  void SetUp() override { g_entries.clear(); }
};

TEST_F(LogTest, FlushedLineGoesToSyslogAndStdoutLiterally) {
  Debug::Log log("camera", LOG_LOCAL0);
  std::ostream out(&log);
  testing::internal::CaptureStdout();
  out << Debug::LogPriority{LOG_ERR} << "50% of %s and %n" << std::endl;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "50% of %s and %n\n");
  ASSERT_EQ(g_entries.size(), 1u);
  EXPECT_EQ(g_entries[0].priority, LOG_ERR);
  EXPECT_EQ(g_entries[0].text, "50% of %s and %n\n");
  EXPECT_EQ(log.priority(), Debug::Log::kDefaultPriority);  // back to debug after each line
  EXPECT_EQ(g_openedOption, LOG_PID);
  EXPECT_EQ(g_openedFacility, LOG_LOCAL0);
}

TEST_F(LogTest, SyncOfEmptyLogWritesNothingAndKeepsPriority) {
  Debug::Log log("camera", LOG_USER);
  std::ostream out(&log);
  testing::internal::CaptureStdout();
  out << Debug::LogPriority{LOG_WARNING} << std::flush;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(g_entries.empty());
  EXPECT_EQ(log.priority(), LOG_WARNING);
}

TEST_F(LogTest, IdentityKeepsFiftyCharacters) {
  Debug::Log log(std::string(80, 'i'), LOG_USER);
  EXPECT_EQ(std::string(log.identity()), std::string(50, 'i'));
  EXPECT_EQ(std::string(g_openedIdentity), std::string(50, 'i'));
}

// syslog keeps the identity pointer: it must stay valid once the Log is gone.
TEST_F(LogTest, SyslogIdentityOutlivesTheLog) {
  auto log = std::make_unique<Debug::Log>(std::string("scanner-") + "side", LOG_USER);
  const char* kept = g_openedIdentity;
  const char* begin = reinterpret_cast<const char*>(log.get());
  EXPECT_FALSE(kept >= begin && kept < begin + sizeof(Debug::Log)) << "points into the Log";
  log.reset();
  Debug::Log other("other", LOG_USER);  // new identities do not overwrite old ones
  EXPECT_STREQ(kept, "scanner-side");
}

TEST_F(LogTest, PriorityOnOtherStreamsIsIgnored) {
  std::ostringstream plain;
  plain << Debug::LogPriority{LOG_ERR} << "x";
  EXPECT_EQ(plain.str(), "x");
}

}  // namespace
