#pragma once
#include <QtGlobal>

#include "base/constants.h"

// Fixed values of the login-gate link. The keys live with the launcher's other fixed keys in
// app/constants.h (each replaceable at build time); the gate must be built with the same values.

namespace vantor::net {

inline constexpr char kCoderDefaultPassword[] = VANTOR_CODER_PASSWORD;
inline constexpr char kHandshakeKey1Text[] = VANTOR_HANDSHAKE_KEY1_TEXT;
inline constexpr char kHandshakeKey2Text[] = VANTOR_HANDSHAKE_KEY2_TEXT;

// The receive buffer of the gate link holds at most this many bytes of unframed data; a frame
// that grows past it can never complete and is dropped (traced).
inline constexpr qsizetype kReceiveBufferLimit = 64 * 1024;

} // namespace vantor::net
