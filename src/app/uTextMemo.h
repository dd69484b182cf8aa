#pragma once
// A memo of values worked out from texts, found by the text's buffer rather than by its
// characters. Each entry keeps a copy of its text, so the buffer it shares with the callers'
// copies cannot change while the entry stands (a write to a shared buffer copies it first),
// and no other text can be given its address: a text on the same buffer with the same length
// has the same characters. Texts handed around as copies of a few strings (a clock's
// categories, a pool's artists, the vocabulary's words) are then found without hashing or
// comparing characters, where a hash lookup costs more than the work it saves; any other
// text is worked out once and takes the slot of its buffer.
//
// A memo belongs to one object on one thread; a copied memo starts empty.

#include <QString>
#include <array>
#include <cstdint>

namespace tarvo {

template <typename TValue, int SLOTS = 64>
class TTextMemo {
public:
  TTextMemo() = default;
  TTextMemo(const TTextMemo &) {}
  TTextMemo &operator=(const TTextMemo &)
  {
    FEntries = {};
    return *this;
  }

  // The value AWorkOut(AText) gives, worked out again only when AText is not the text of its
  // slot.
  template <typename TWorkOut>
  const TValue &Value(const QString &AText, TWorkOut &&AWorkOut)
  {
    const auto address = reinterpret_cast<std::uintptr_t>(AText.constData());
    // Buffers are at least 8 bytes apart; the lower bits mix in higher ones.
    TEntry &entry = FEntries[((address >> 3) ^ (address >> 11)) % SLOTS];
    if (!entry.Held || entry.Text.constData() != AText.constData() || entry.Text.size() != AText.size()) {
      entry.Value = AWorkOut(AText);
      entry.Text = AText;
      entry.Held = true;
    }
    return entry.Value;
  }

private:
  struct TEntry {
    QString Text;
    TValue Value{};
    bool Held = false;
  };
  std::array<TEntry, SLOTS> FEntries;
};

} // namespace tarvo
