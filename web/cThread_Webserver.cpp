#include "web/cThread_Webserver.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <thread>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "MessageQueue/Message.h"
#include "runtime/ThreadManager.h"
#include "runtime/ThreadSleep.h"
#include "utils/Debug.h"
#include "utils/Env.h"
#include "utils/UniqueFd.h"
#include "web/DigestLogin.h"
#include "web/PasswordFile.h"
#include "web/RequestWaits.h"
#include "web/ServerConfig.h"
#include "web/StringContains.h"
#include "web/VisualizationEndpoint.h"
#include "web/WebServices.h"
#include "web/WebSitePages.h"

namespace {

constexpr int64_t kTickMicroseconds = 200 * 1000;
constexpr std::chrono::milliseconds kWakePause{20};
// How long a stop lets the request threads write their answers.
constexpr std::chrono::milliseconds kAnswerGrace{2000};
// Each read or write of a connection waits at most this long: a connection silent
// for it is closed, so five silent ones cannot hold all five request threads. A
// request that keeps arriving, however slowly, is read on.
constexpr const char* kRequestTimeoutMs = "3000";

// Shortens the nonces' lifetime (tests of their expiry).
constexpr const char* kNonceLifetimeVariable = "OMBREL_WEB_NONCE_SECONDS";

int64_t nonceLifetimeSeconds() {
  const char* text = std::getenv(kNonceLifetimeVariable);
  const long seconds = text ? std::atol(text) : 0;
  return seconds > 0 ? seconds : DigestNonces::kDefaultLifetimeSeconds;
}

// Counts a request thread inside the begin-request callback on its server.
class InFlight {
 public:
  explicit InFlight(std::atomic<int>* count) : m_count(count) {
    if (m_count) ++*m_count;
  }
  ~InFlight() {
    if (m_count) --*m_count;
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::atomic<int>* const m_count;
};

// One connection to the server's own address: its accept loop notices a stop
// only when its poll returns, which otherwise takes up to a second. A refused
// connection (the loop has already ended) is what the caller waits for anyway.
void vWakeAcceptLoop(const std::string& ipaddr) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(kWebServerPort)));
  if (inet_pton(AF_INET, ipaddr.c_str(), &address.sin_addr) != 1) return;
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.isValid()) return;
  (void)::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

int routeRequest(mg_connection* conn) {
  const mg_request_info* info = mg_get_request_info(conn);
  if (info == nullptr || info->user_data == nullptr) return 0;
  const auto& server = *static_cast<const cThread_Webserver*>(info->user_data);
  const WebServices& services = server.services();
  const std::string uri = info->local_uri ? info->local_uri : "";
  if (uri == "/") {
    redirectIpToVisualization(conn, server.ipaddr());
    return 1;
  }
  // The only guard of the protected pages (the server has no "protect_uri" of
  // its own): spellings such as "//projects.htm" name the same file, each gets it.
  if (bIsProtectedPage(uri) && !bLoginPassed(conn)) return 1;
  if (stringContains(uri, "visualization.")) return visualization_handler(conn, services);
  return webSiteHandler(conn, services);
}

}  // namespace

cThread_Webserver::cThread_Webserver(std::shared_ptr<Channel> channel, EnumThreadID id,
                                     const std::string& ipaddr, WebServices services, Env& env)
    : IRunnable(E_THREAD_UNKNOWN),
      m_channel(std::move(channel)),
      m_threadId(id),
      m_ipaddr(ipaddr),
      m_services(std::move(services)),
      m_env(env),
      m_tStarted(env.steadyNow()),
      m_oNonces(nonceLifetimeSeconds()) {
  addIpTablesRules(ipaddr);
}

int64_t cThread_Webserver::secondsRunning() const {
  return std::chrono::duration_cast<std::chrono::seconds>(m_env.steadyNow() - m_tStarted).count();
}

void cThread_Webserver::setup() {
  debugPrintf("[%s]: Thread started", Message::pcGetThreadName(m_threadId));
  s32WritePasswdFile();
  const ServerConfig& config = serverConfig();
  const std::string listeningPorts = m_ipaddr + ":" + kWebServerPort;
  const char* options[] = {
      "authentication_domain", config.authenticationDomain.c_str(),
      "document_root", config.documentRoot.c_str(),
      "listening_ports", listeningPorts.c_str(),
      "cgi_pattern", config.cgiPattern.c_str(),
      "num_threads", "5",
      "request_timeout_ms", kRequestTimeoutMs,
      nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = &beginRequestHandler;
  m_context = mg_start(&callbacks, this, options);
  if (!m_context) debugPrintf("Error: web server not started on %s", listeningPorts.c_str());
}

void cThread_Webserver::loop() {
  this_thread::waitForWakeup(m_channel ? m_channel->wakeupFd() : -1, kTickMicroseconds);
  if (m_services.tick) m_services.tick();
}

void cThread_Webserver::done() {
  if (m_context) {
    // Once mg_stop has begun the server drops what a request thread writes, so
    // the request-API waits end first and their error answers still go out.
    requestWaits().close();
    const auto deadline = m_env.steadyNow() + kAnswerGrace;
    while (m_s32RequestsInFlight.load() > 0 && m_env.steadyNow() < deadline)
      m_env.sleepFor(kWakePause);
    // mg_stop waits for the request threads to end.
    std::atomic<bool> bStopped{false};
    std::thread stopper([this, &bStopped] {
      mg_stop(m_context);
      bStopped = true;
    });
    while (!bStopped) {
      vWakeAcceptLoop(m_ipaddr);
      m_env.sleepFor(kWakePause);
    }
    stopper.join();
    m_context = nullptr;
  }
  debugPrintf("[%s]: Thread finished", Message::pcGetThreadName(m_threadId));
}

void cThread_Webserver::onCloseEvent() {
  if (m_channel) m_channel->close();
}

int beginRequestHandler(mg_connection* conn) {
  const mg_request_info* info = mg_get_request_info(conn);
  const auto* server = info ? static_cast<const cThread_Webserver*>(info->user_data) : nullptr;
  const InFlight inFlight(server ? &server->requestsInFlight() : nullptr);
  try {
    return routeRequest(conn);
  } catch (const std::exception& e) {
    debugPrintf("Error: web request failed (%s)", e.what());
  } catch (...) {
    debugPrintf("Error: web request failed");
  }
  mg_send_http_error(conn, 500, "%s", "Internal Server Error");
  return 1;
}

void redirectIpToVisualization(mg_connection* conn, const std::string& ipaddr) {
  const mg_request_info* info = mg_get_request_info(conn);
  if (!info || !info->local_uri || std::string(info->local_uri) != "/") return;
  const std::string target =
      "http://" + ipaddr + ":" + kWebServerPort + "/visualization/";
  mg_send_http_redirect(conn, target.c_str(), 301);
}

void addIpTablesRules(std::string) {}

void startWebServerThread(ThreadManager& threads, const std::string& ipaddr, WebServices services,
                          Env& env) {
  auto channel = createBoostChannel(g_exchange, E_THREAD_WEBSERVER);
  threads.createThread(std::make_shared<cThread_Webserver>(channel, E_THREAD_WEBSERVER, ipaddr,
                                                           std::move(services), env),
                       0);
}
