#pragma once
// The web server thread (E_THREAD_WEBSERVER): runs the embedded HTTP server on
// `ipaddr`:8080 with five request threads of its own, keeps the password file,
// and ticks the browser half of the visualization every 200 ms.

#include <atomic>
#include <memory>
#include <string>

#include "runtime/IRunnable.h"
#include "utils/Env.h"
#include "web/DigestNonces.h"
#include "web/WebServices.h"

class Channel;
class ThreadManager;
struct mg_connection;
struct mg_context;

class cThread_Webserver : public IRunnable {
 public:
  // `env` paces the wait for the last answers and for the server's stop, and is the
  // login nonces' clock.
  cThread_Webserver(std::shared_ptr<Channel> channel, EnumThreadID id, const std::string& ipaddr,
                    WebServices services, Env& env);

  void setup() override;
  void loop() override;
  void done() override;
  // The channel is only closed, which also ends the loop's pause at once.
  void onCloseEvent() override;

  // What the request threads read of the server (its user data), once made.
  const WebServices& services() const { return m_services; }
  const std::string& ipaddr() const { return m_ipaddr; }
  // The request threads inside the begin-request callback; they count themselves.
  std::atomic<int>& requestsInFlight() const { return m_s32RequestsInFlight; }
  // The login's nonces, and their clock: whole seconds of `env` since the server
  // was made, so that a nonce tells nothing of the host's uptime.
  DigestNonces& nonces() const { return m_oNonces; }
  int64_t secondsRunning() const;

 private:
  const std::shared_ptr<Channel> m_channel;
  const EnumThreadID m_threadId;
  const std::string m_ipaddr;
  const WebServices m_services;
  Env& m_env;
  mutable std::atomic<int> m_s32RequestsInFlight{0};  // atomic
  const Env::SteadyTime m_tStarted;
  mutable DigestNonces m_oNonces;  // locks itself
  mg_context* m_context = nullptr;  // only the web thread's setup and done touch it
};

// The server's begin-request callback: 1 when answered, 0 when the server shall
// serve the request from the document root. No exception leaves it. The server's
// user data is its cThread_Webserver.
int beginRequestHandler(mg_connection* conn);

// Answers "/" with the redirect to the visualization on `ipaddr`; nothing for
// other URIs.
void redirectIpToVisualization(mg_connection* conn, const std::string& ipaddr);

// Does nothing: the device's firewall is not this program's.
void addIpTablesRules(std::string ipaddr);

// Start-up: creates and starts the web server thread on `ipaddr`.
void startWebServerThread(ThreadManager& threads, const std::string& ipaddr, WebServices services,
                          Env& env);
