/*
 * Sends the output devices' settings and text to their installed proxies. The constructors create
 * the settings as named child nodes, and each vSend looks them up again by name, following links,
 * so a changed setting or linked result takes effect at the next run. Values are handed over first
 * and runStateMachine comes last, once per send. The proxy calls are made without holding the
 * slot's lock.
 */
#include "platform/idata/IDataDevCom.h"

#include <cstring>

#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"

namespace {

// A linked child yields its source node, so the class tested by the helpers below is the source's,
// not the child's.
const IData* childNamed(const IData& node, const char* name) {
  const IData* child = node.poGetChildNamed(name);
  return child != nullptr ? child->oGetDynamic(false) : nullptr;
}

std::string text(const IData& node, const char* name) {
  const IData* child = childNamed(node, name);
  return child != nullptr ? child->oValueAsText() : std::string();
}

// The fallback applies when the child is missing or its value node is not an IDataBasicInt, for
// example when it is linked to a string.
int number(const IData& node, const char* name, int otherwise) {
  if (const auto* n = dynamic_cast<const IDataBasicInt*>(childNamed(node, name))) return n->value();
  return otherwise;
}

// A missing child or one of another class reads as false.
bool flag(const IData& node, const char* name) {
  const auto* n = dynamic_cast<const IDataBasicBool*>(childNamed(node, name));
  return n != nullptr && n->value();
}

// An empty text stays empty: nothing is sent for it.
std::string line(const IData& node, const char* name) {
  // "OK" becomes "OK\r\n", four characters.
  const std::string value = text(node, name);
  return value.empty() ? value : value + "\r\n";
}

}  // namespace

// The names given here are the keys vSend looks up; a renamed child falls back to the default or
// to empty text.
IDataDevComFtp::IDataDevComFtp(const std::string& description) : IDataDevCom(description) {
  vAppendChild(new IDataBasicInt(kDestination, E_IO_TYPE_INPUT, 1));
  vAppendChild(new IDataBasicInt(kErrorBitSelector));
  vAppendChild(new IDataBasicString(kBaseName));
  vAppendChild(new IDataBasicString(kFileName, E_IO_TYPE_LINKABLE_INPUT));
  vAppendChild(new IDataBasicString(kText, E_IO_TYPE_LINKABLE_INPUT));
  vAppendChild(new IDataBasicInt(kImageType, E_IO_TYPE_INPUT, 1));
  vAppendChild(new IDataBasicString(kImage, E_IO_TYPE_LINKABLE_INPUT));
}

void IDataDevComFtp::vSend() {
  // The local shared pointer keeps the proxy alive through the send even if another thread
  // installs a new one meanwhile.
  std::shared_ptr<IFtp> proxy = getProxy();
  if (!proxy) return;
  proxy->sendHeaderData(static_cast<unsigned>(number(*this, kDestination, 1)),
                        static_cast<unsigned>(number(*this, kErrorBitSelector, 0)),
                        text(*this, kBaseName),
                        static_cast<unsigned>(number(*this, kImageType, 1)));
  proxy->sendFileName(text(*this, kFileName));
  proxy->sendStringData(line(*this, kText));
  // The string carries raw bytes, zero bytes included, so its size() and not a terminator gives
  // the length.
  const std::string image = text(*this, kImage);
  if (!image.empty()) {
    const int size = static_cast<int>(image.size());
    // The proxy supplies the buffer to fill; when it returns null the image is left out, but the
    // state machine still runs.
    if (uint8_t* at = proxy->getImageDataPlaceholder(size)) {
      std::memcpy(at, image.data(), image.size());
      proxy->sendImageData(at, size);
    }
  }
  proxy->runStateMachine();
}

IDataDevComTcpIp::IDataDevComTcpIp(const std::string& description) : IDataDevCom(description) {
  vAppendChild(new IDataBasicInt(kPort, E_IO_TYPE_INPUT, -1));
  vAppendChild(new IDataBasicInt(kConnections, E_IO_TYPE_INPUT, 1));
  vAppendChild(new IDataBasicBool(kActive, E_IO_TYPE_INPUT, true));
  vAppendChild(new IDataBasicBool(kBlockingMode));
  vAppendChild(new IDataBasicString(kText, E_IO_TYPE_LINKABLE_INPUT));
}

void IDataDevComTcpIp::vSend() {
  std::shared_ptr<ITcp> proxy = getProxy();
  if (!proxy) return;
  proxy->setPort(number(*this, kPort, -1));
  proxy->setConnections(number(*this, kConnections, 1));
  proxy->setIsActive(flag(*this, kActive));
  proxy->setIsBlockingMode(flag(*this, kBlockingMode));
  // The flag is cleared only after a proxy has received it, since a run without a proxy returns
  // earlier and leaves it set.
  proxy->setIsFirstTime(m_bFirstRun);
  m_bFirstRun = false;
  proxy->sendData(line(*this, kText));
  proxy->runStateMachine();
}

IDataDevComUdp::IDataDevComUdp(const std::string& description) : IDataDevCom(description) {
  vAppendChild(new IDataBasicString(kText, E_IO_TYPE_LINKABLE_INPUT));
}

void IDataDevComUdp::vSend() {
  std::shared_ptr<IUdp> proxy = getProxy();
  if (!proxy) return;
  proxy->sendData(line(*this, kText));
  proxy->runStateMachine();
}
