#pragma once
// LV2 atoms built byte by byte, for the tests' bare LV2 host, the position reader's tests
// and its fuzzer's seeds: a writer, a URID map, objects of properties (sizes they claim
// included) and event sequences.
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lv2atoms
{
// A URID map: each new URI the next number from 1.
struct Map
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, [](LV2_URID_Map_Handle h, const char* uri) {
                              auto& m = static_cast<Map*>(h)->ids;
                              return m.emplace(uri, (LV2_URID) m.size() + 1).first->second;
                          } };
    LV2_URID operator()(const char* uri) { return feature.map(feature.handle, uri); }
};

// Appends atoms to a byte buffer, each event and property padded to 8 bytes.
class AtomWriter
{
public:
    explicit AtomWriter(std::vector<uint8_t>& b) : bytes(b) {}

    size_t size() const { return bytes.size(); }
    template <typename T>
    void put(const T& v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void pad()
    {
        while (bytes.size() % 8 != 0)
            bytes.push_back(0);
    }
    // The size field of the atom header that starts at `at`: everything after the header.
    void closeAtom(size_t at)
    {
        const auto n = (uint32_t) (bytes.size() - at - sizeof(LV2_Atom));
        std::memcpy(bytes.data() + at, &n, sizeof n);
    }

private:
    std::vector<uint8_t>& bytes;
};

// The bytes of one atom, from its header; its size field is set when it is taken.
class AtomBytes
{
public:
    // The bytes so far, from the atom's header.
    size_t length() const { return bytes.size(); }

    // Every byte written, with the atom's size field saying `size`.
    std::vector<uint8_t> claimingSize(uint32_t size) const
    {
        std::vector<uint8_t> b = bytes;
        std::memcpy(b.data(), &size, sizeof size);
        return b;
    }

protected:
    // The atom, its size field the bytes after its header, in an 8-byte aligned copy.
    const void* finished()
    {
        out().closeAtom(0);
        aligned.assign((bytes.size() + 7) / 8, 0);
        std::memcpy(aligned.data(), bytes.data(), bytes.size());
        return aligned.data();
    }
    // A writer onto this atom's bytes (made each time: the builders are copied).
    AtomWriter out() { return AtomWriter { bytes }; }
    std::vector<uint8_t> bytes;

private:
    std::vector<uint64_t> aligned;
};

// One atom object of the given type from (key, type, bytes) properties.
class ObjectBuilder : public AtomBytes
{
public:
    ObjectBuilder(Map& m, const char* otype) : map(m)
    {
        out().put(LV2_Atom_Object { { 0, map(LV2_ATOM__Object) }, { 0, map(otype) } });
    }
    template <typename T>
    ObjectBuilder& with(const char* key, const char* type, T value)
    {
        return claiming(key, type, (uint32_t) sizeof(T), value);
    }
    // A property whose value atom claims `size` bytes, followed by `value`'s bytes.
    template <typename T>
    ObjectBuilder& claiming(const char* key, const char* type, uint32_t size, T value)
    {
        out().put(LV2_Atom_Property_Body { map(key), 0, { size, map(type) } });
        out().put(value);
        out().pad();
        return *this;
    }
    const LV2_Atom& atom() { return *static_cast<const LV2_Atom*>(finished()); }

private:
    Map& map;
};

// An event sequence of (frame, object) events.
class SequenceBuilder : public AtomBytes
{
public:
    explicit SequenceBuilder(Map& m) { out().put(LV2_Atom_Sequence { { 0, m(LV2_ATOM__Sequence) }, { 0, 0 } }); }

    // An event whose atom header claims `extra` bytes more than its body has.
    SequenceBuilder& event(int64_t frames, ObjectBuilder& object, uint32_t extra = 0)
    {
        out().put(frames);
        const LV2_Atom& a = object.atom();
        LV2_Atom header = a;
        header.size += extra;
        out().put(header);
        const auto* body = reinterpret_cast<const uint8_t*>(&a) + sizeof(LV2_Atom);
        bytes.insert(bytes.end(), body, body + a.size);
        out().pad();
        return *this;
    }
    // An event of the first `length` bytes of `atom` (its header first), whatever its
    // header claims.
    SequenceBuilder& raw(int64_t frames, const std::vector<uint8_t>& atom, size_t length)
    {
        out().put(frames);
        bytes.insert(bytes.end(), atom.begin(), atom.begin() + (long) length);
        out().pad();
        return *this;
    }
    const LV2_Atom_Sequence& sequence() { return *static_cast<const LV2_Atom_Sequence*>(finished()); }
};
} // namespace lv2atoms
