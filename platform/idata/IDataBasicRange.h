/*
 * Stores a number beside its limits and step, and judges it only when asked: setters keep whatever
 * they are given, and bInRange reports the outcome. The step is merely stored here; a derived
 * class applies it by overriding the two-argument validate.
 */
#pragma once
// A number value with minimum, maximum and step, shared by the number classes.

#include <limits>
#include <sstream>
#include <string>

#include "platform/idata/IDataBasic.h"

template <typename T>
class IDataBasicRange : public IDataBasic {
 public:
  // Results of validate.
  static constexpr int kAccepted = 0;
  static constexpr int kBelowMinimum = 1;
  static constexpr int kAboveMaximum = 2;

  explicit IDataBasicRange(const std::string& description, eI_IO_TYPE ioType = E_IO_TYPE_INPUT,
                           T value = T())
      : IDataBasic(description, ioType), m_tValue(value) {}

  T value() const { return m_tValue; }
  void setValue(T value) { m_tValue = value; }
  T minimum() const { return m_tMin; }
  T maximum() const { return m_tMax; }
  T step() const { return m_tStep; }
  void setMinimum(T value) { m_tMin = value; }
  void setMaximum(T value) { m_tMax = value; }
  void setStep(T value) { m_tStep = value; }

  // 0 accepts `candidate`; otherwise the side of the range it misses.
  int validate(T candidate) const {
    // Both limits are inclusive: with 0 to 10, 10 is accepted and 11 returns 2.
    if (candidate < m_tMin) return kBelowMinimum;
    if (candidate > m_tMax) return kAboveMaximum;
    return kAccepted;
  }
  // This version corrects nothing and hands the candidate back; corrected may be null.
  virtual int validate(T candidate, T* corrected) const {
    if (corrected != nullptr) *corrected = candidate;
    return validate(candidate);
  }

  bool bInRange() const override { return validate(m_tValue) == kAccepted; }

  void vCopyValueFrom(const IData& source) override {
    if (const auto* s = dynamic_cast<const IDataBasicRange<T>*>(&source)) {
      m_tValue = s->m_tValue;
      m_tMin = s->m_tMin;
      m_tMax = s->m_tMax;
      m_tStep = s->m_tStep;
    }
  }

  std::string oValueAsText() const override {
    std::ostringstream out;
    // The unary plus promotes narrow types, so an 8-bit value prints as a number and not as a
    // character.
    out << +m_tValue;
    return out.str();
  }

 private:
  T m_tValue;
  // lowest() and not min(), which for floating types is the smallest positive normal value.
  T m_tMin = std::numeric_limits<T>::lowest();
  T m_tMax = std::numeric_limits<T>::max();
  T m_tStep = 0;
};
