#pragma once
// A routed message between the threads of the process. One holder at a time owns it
// through a MessagePtr; channels take it over on send and hand it out on receive.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/move/unique_ptr.hpp>

#include "MessageQueue/Enums.h"
#include "MessageQueue/TcpResult.h"

class BoundedChannel;
class Message;
class TavoHeader;

using MessagePtr = boost::movelib::unique_ptr<Message>;

// Marks of the project paths (read by the project command agent).
enum EnumTokenRouting : int32_t {
  E_TOKEN_ROUTING_NONE = 0,
  E_TOKEN_ROUTING_LOAD = 1,   // project load with the project in the payload or attachment
  E_TOKEN_ROUTING_FETCH = 2,  // project get and teach-plus start
};

struct ThreadMsg {
  static constexpr unsigned MAX_DESTINATIONS = 16;

  EnumDirection eDir = E_DIR_UNKNOWN;
  EnumThreadID eDestinations[MAX_DESTINATIONS] = {};
  uint8_t destIndex = 0;
  uint8_t destSize = 0;
  EnumMsgFormat eMsgFormat = E_FORMAT_UNKNOWN;
  EnumMsgCmd eMsgCmd = E_CMD_UNKNOWN;
  uint32_t u32MsgID = 0;
  uint32_t u32MsgParam = 0;
  uint32_t u32MsgLen = 0;
  uint32_t u32MsgPointer = 0;  // SHARED_MEMORY_MARK when the payload is in shared memory
  eTCP_RESULT eResultCode = E_TCP_OK;
  EnumTokenRouting eTokenRouting = E_TOKEN_ROUTING_NONE;
  uint32_t u32ReportIp = 0;    // network byte order
  uint32_t u32SourceIp = 0;    // network byte order
  uint16_t u16SourcePort = 0;  // network byte order
  // The TCP command server's connection the request came on, by its serial (0:
  // none): the reply goes to that connection only, not to another client that
  // connects later from the same address and port.
  uint32_t u32Connection = 0;
};

// Not thread-safe: only the thread holding the MessagePtr touches the message.
class Message {
 public:
  static constexpr uint32_t SHARED_MEMORY_MARK = 0xCD100000;
  static constexpr std::size_t SHARED_MEMORY_MIN = 10241;
  static constexpr std::size_t SHARED_MEMORY_MAX = 20971520;

  Message();
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  // A message of the process's own: direction, format and command set, the route
  // appended in order (at most 16 entries).
  static MessagePtr make(EnumDirection dir, EnumMsgFormat format, EnumMsgCmd cmd,
                         std::initializer_list<EnumThreadID> route = {});

  // Resets route, ids and payload; keeps direction, attachment and header buffer.
  void vInit();
  uint32_t getNewID();
  static EnumThreadID generateNextAnonymousThreadId();

  // Route. Positions outside the 16 entries read as E_THREAD_UNKNOWN; additions that
  // would need a 17th entry are refused with an error line and return false.
  EnumThreadID source() const;
  EnumThreadID previousDestination() const;
  EnumThreadID currentDestination() const;
  EnumThreadID nextDestination() const;
  bool isLastDestination() const;
  unsigned destinationsSize() const;
  bool appendDestination(EnumThreadID id);
  bool sendNextTo(EnumThreadID id);
  bool sendNextToAndGetReply(EnumThreadID id);
  void setFirstDestination(EnumThreadID id);
  void prepareForSending(EnumThreadID senderId);
  void advanceDestination();
  void assertDestination(EnumThreadID receiverId) const;
  void redirectOnVexalo();
  static void setVexaloRouting(bool on);

  // Payload.
  std::vector<uint8_t>& data() { return m_oData; }
  const std::vector<uint8_t>& data() const { return m_oData; }
  std::size_t getDataSize() const { return m_oData.size(); }
  uint8_t* getDataPointer();
  const uint8_t* getDataPointer() const;
  std::string getDataString() const;
  void clearData() { m_oData.clear(); }
  void setData(const void* bytes, std::size_t length);
  void setData(const std::string& text);
  void setData(const char* text);
  void setData(const std::vector<uint8_t>& bytes);
  void appendData(const void* bytes, std::size_t length);
  void appendData(const std::string& text);
  void appendData(const std::vector<uint8_t>& bytes);
  void appendStringIncludingNull(const std::string& text);
  bool usesSharedMemory() const;
  bool shouldUseSharedMemory() const;

  // Peer address.
  void setSourceIpStr(const std::string& dotted);
  void setSourceIpPortStr(const std::string& dotted, uint16_t port);
  std::string getSourceIpStr() const;
  uint16_t getSourcePort() const;
  // Address, port and connection of `request`, for a message caused by it.
  void setSourceOf(const Message& request);

  EnumTokenRouting tokenRouting() const { return m_stThreadMsg.eTokenRouting; }
  void setTokenRouting(EnumTokenRouting value) { m_stThreadMsg.eTokenRouting = value; }
  static const char* pcGetThreadName(EnumThreadID id) { return toStringEThread(id); }

  // Direction, command and format from a received header; a fresh id. A copy of
  // the header is kept, so that later hops need not parse the payload again.
  void configure(const TavoHeader& header);
  // The header configure() kept: the parse of the payload's start as it came in.
  // Null for messages built without it (the request API, the process's own);
  // vInit drops it with the payload.
  const TavoHeader* parsedHeader() const { return m_poParsedHeader.get(); }

  std::string toDebugString() const;
  void vPrintMsg() const;

  ThreadMsg m_stThreadMsg;
  boost::any m_oAttachment;
  std::vector<uint8_t> m_oData;
  std::vector<uint8_t> m_oHeaderData;

 private:
  bool hasRoomFor(unsigned entries, EnumThreadID id) const;

  std::shared_ptr<const TavoHeader> m_poParsedHeader;
  void insertAfterCurrent(EnumThreadID id);

  static std::atomic<uint32_t> s_u32NextMessageId;    // atomic
  static std::atomic<uint32_t> s_u32NextAnonymousId;  // atomic
  static std::atomic<bool> s_bVexaloRouting;          // atomic; never set in this system
};

int tavoHeaderFromMessage(TavoHeader& header, const Message& message);
// The header kept by configure() when there is one, otherwise parsed from the
// payload; 0 on success. For requests whose payload still is the one received.
int tavoHeaderOf(TavoHeader& header, const Message& message);
int tavoHeaderToMessage(const TavoHeader& header, Message& message);

// Clears `idle` when `message` holds a message.
void checkMessageIdle(bool& idle, const MessagePtr& message);

// Appends "[<tag> <text> ]\n" to the payload.
void appendDebugString(Message& message, const std::string& tag, const std::string& text);
// Appends the credit statistics of `channel` under `tag`.
void appendDebugInfo(Message& message, const std::string& tag, const BoundedChannel& channel);
