#pragma once
#include <QtGlobal>

// Fixed values of the login-gate link. Each may be replaced at build time (-DVANTOR_...=\"...\"),
// like the passphrases in app/constants.h; the gate must be built with the same values.
//
// The handshake keys are stored only as texts enciphered with the fixed 219-character passphrase
// (app/constants.h), so an operator who replaces that passphrase must re-encipher these two texts.

// Password of the message coder until a server key replaces it; only its first 16 bytes are used.
#ifndef VANTOR_CODER_PASSWORD
#define VANTOR_CODER_PASSWORD "FrostLeafCoderDefault23"
#endif
// First handshake key (76 characters), enciphered: 112 Base64 characters.
#ifndef VANTOR_HANDSHAKE_KEY1_TEXT
#define VANTOR_HANDSHAKE_KEY1_TEXT                                                                                     \
    "bi7VkyTHY0IF1gN+58C7dMRa1qh26Kgx4zyWNsrRR5Ft45QLAMm/OM3mzvVJ9d15C/Aifmx88LIzpmkTrmm3GNgP9iBwhKXB/osPn2U6+MJHOOQ1"
#endif
// Second handshake key (37 characters), enciphered: 60 Base64 characters.
#ifndef VANTOR_HANDSHAKE_KEY2_TEXT
#define VANTOR_HANDSHAKE_KEY2_TEXT "wkLb07hmxqdEhGW4xdwdVtLmhbfhXn2uu0jAIlD+e+m94diPZ6mYe1mh0tKE"
#endif

namespace vantor::net {

inline constexpr char kCoderDefaultPassword[] = VANTOR_CODER_PASSWORD;
inline constexpr char kHandshakeKey1Text[] = VANTOR_HANDSHAKE_KEY1_TEXT;
inline constexpr char kHandshakeKey2Text[] = VANTOR_HANDSHAKE_KEY2_TEXT;

// The receive buffer of the gate link holds at most this many bytes of unframed data; a frame
// that grows past it can never complete and is dropped (traced).
inline constexpr qsizetype kReceiveBufferLimit = 64 * 1024;

} // namespace vantor::net
