#pragma once
// A byte sequence that archives and transfer records are written into and read
// from: a plain vector, or one vector of several inside a message payload.
// Not thread-safe: an adapter belongs to the thread that holds its bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

class ContainerAdapter {
 public:
  virtual ~ContainerAdapter() = default;

  virtual const uint8_t* data() const = 0;
  virtual std::size_t size() const = 0;
  // Inserts [first, last) before the byte at offset (size() appends).
  virtual void insertAt(std::size_t offset, const uint8_t* first, const uint8_t* last) = 0;
  virtual void clear() = 0;
  // Replaces count bytes from offset in place; the range lies inside the bytes.
  virtual void overwrite(std::size_t offset, const uint8_t* bytes, std::size_t count) = 0;

  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  bool empty() const { return size() == 0; }
  void insert(const uint8_t* position, const uint8_t* first, const uint8_t* last) {
    insertAt(static_cast<std::size_t>(position - begin()), first, last);
  }
  void append(const void* bytes, std::size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    insertAt(size(), p, p + count);
  }
  void toVector(std::vector<uint8_t>& out) const { out.assign(begin(), end()); }
};

// Over a vector given writable (by reference: writes land in it), over a copy
// of a vector given read-only, or over a vector of its own.
class VectorAdapter : public ContainerAdapter {
 public:
  VectorAdapter() : m_poVector(&m_oOwn) {}
  explicit VectorAdapter(std::vector<uint8_t>& bytes) : m_poVector(&bytes) {}
  explicit VectorAdapter(const std::vector<uint8_t>& bytes) : m_oOwn(bytes), m_poVector(&m_oOwn) {}
  VectorAdapter(const VectorAdapter&) = delete;
  VectorAdapter& operator=(const VectorAdapter&) = delete;

  const uint8_t* data() const override { return m_poVector->data(); }
  std::size_t size() const override { return m_poVector->size(); }
  void insertAt(std::size_t offset, const uint8_t* first, const uint8_t* last) override {
    m_poVector->insert(m_poVector->begin() + static_cast<std::ptrdiff_t>(offset), first, last);
  }
  void clear() override { m_poVector->clear(); }
  void overwrite(std::size_t offset, const uint8_t* bytes, std::size_t count) override {
    std::copy(bytes, bytes + count, m_poVector->begin() + static_cast<std::ptrdiff_t>(offset));
  }

  std::vector<uint8_t>& getVector() { return *m_poVector; }
  const std::vector<uint8_t>& getVector() const { return *m_poVector; }

 private:
  std::vector<uint8_t> m_oOwn;
  std::vector<uint8_t>* m_poVector;  // m_oOwn or the caller's vector
};

// Read-only over bytes that someone else holds and that outlive it (a received
// payload): no copy. Changing it is a programming error and throws.
class ByteView : public ContainerAdapter {
 public:
  ByteView(const uint8_t* bytes, std::size_t size) : m_pBytes(bytes), m_uSize(size) {}
  explicit ByteView(const std::vector<uint8_t>& bytes) : ByteView(bytes.data(), bytes.size()) {}

  const uint8_t* data() const override { return m_pBytes; }
  std::size_t size() const override { return m_uSize; }
  void insertAt(std::size_t, const uint8_t*, const uint8_t*) override { readOnly(); }
  void clear() override { readOnly(); }
  void overwrite(std::size_t, const uint8_t*, std::size_t) override { readOnly(); }

 private:
  [[noreturn]] static void readOnly() { throw std::logic_error("ByteView is read-only"); }

  const uint8_t* m_pBytes;
  std::size_t m_uSize;
};
