#pragma once
// The version note our own ELF programs carry, so that the launcher can tell its copies and the
// game client's stand-in from other executables without a PE version resource.
//
// It is a standard ELF note in the section ".note.vantor.version" (so `readelf -n` shows it), in
// the file's byte order (little-endian on every target we build for):
//
//   offset  size  content
//   0       4     namesz = 7
//   4       4     descsz: size of the description, a multiple of 4, at most kMaxDescSize
//   8       4     type = kType ("VER1" as a little-endian word)
//   12      8     name "Vantor" with its NUL, padded with one zero byte
//   20      descsz  description: NUL-terminated UTF-8 key/value pairs
//                   ("FileDescription", <text>, "FileVersion", <a.b.c.d>), an empty key
//                   (one more NUL) ending the list, zero bytes up to the size
//
// The header starts at a 4-aligned file offset, as ELF notes do. A reader needs no ELF parser: it
// looks for the 20 header bytes at 4-aligned offsets and checks the description's shape, so the
// same reader works on any file. The first well-formed note wins.
#include <QtGlobal>

#include <cstddef>

namespace vantor::versionnote {

inline constexpr quint32 kNameSize = 7;
inline constexpr char kName[8] = "Vantor";   // 6 letters, NUL, one zero byte of padding
inline constexpr quint32 kType = 0x31524556; // bytes "VER1"
inline constexpr int kHeaderSize = 20;
inline constexpr int kMaxDescSize = 1024;
inline constexpr char kFileDescriptionKey[] = "FileDescription";
inline constexpr char kFileVersionKey[] = "FileVersion";

// The note as laid out in the section; N is the description literal's size with its final NUL.
template <std::size_t N> struct TVersionNote {
    quint32 namesz;
    quint32 descsz;
    quint32 type;
    char name[8];
    char desc[(N + 3) & ~std::size_t(3)];
};

template <std::size_t N> constexpr TVersionNote<N> MakeVersionNote(const char (&desc)[N])
{
    static_assert(((N + 3) & ~std::size_t(3)) <= std::size_t(kMaxDescSize), "version note too long");
    TVersionNote<N> note{kNameSize, quint32((N + 3) & ~std::size_t(3)), kType, {}, {}};
    for (std::size_t i = 0; i < sizeof kName; ++i)
        note.name[i] = kName[i];
    for (std::size_t i = 0; i < N; ++i)
        note.desc[i] = desc[i];
    return note;
}

} // namespace vantor::versionnote

// Places the note in the program that expands it (once, at namespace scope). DESCRIPTION and
// VERSION are string literals; the literal's own final NUL ends the key/value list.
#define VANTOR_VERSION_NOTE(DESCRIPTION, VERSION)                                                                      \
    [[gnu::used, gnu::section(".note.vantor.version")]] alignas(4) constexpr auto vantorVersionNote =                  \
        ::vantor::versionnote::MakeVersionNote("FileDescription\0" DESCRIPTION "\0"                                    \
                                               "FileVersion\0" VERSION "\0")
