#pragma once
// Fixed keys, passphrases and names shared by the launcher and the operator's tools.
// Each value may be replaced at build time (-DVANTOR_...=\"...\"), so an operator can ship
// other keys without touching the code. Readers and writers must be built with the same values.

#ifndef VANTOR_RECORD_PASS1
#define VANTOR_RECORD_PASS1 "A2E71B90-6F3D-4C28-9E57-D13FA40C7B26"
#endif
#ifndef VANTOR_RECORD_PASS2
#define VANTOR_RECORD_PASS2 "C9D52E84-3A6B-4B07-92DE-61F8B35C0A47"
#endif
#ifndef VANTOR_SKIN_PASS
#define VANTOR_SKIN_PASS "7B1E9A2C-D4F6-4E83-B15A-9C2F607D8E14"
#endif
#ifndef VANTOR_START_RECORD_PASS
#define VANTOR_START_RECORD_PASS "B61F07A9-2C5E-4B3D-97A1-C0E28D5F3B94-F2C8A17E-6B0D-4E92-8C3F-15A7E9D04B63"
#endif
// The key of the client's environment file (XXTEA, the text's ASCII bytes zero-filled to 16).
#ifndef VANTOR_ENV_KEY
#define VANTOR_ENV_KEY "Rq7WbZs2Hn"
#endif
// Six GUID texts in three hyphen-joined pairs (219 characters).
#ifndef VANTOR_FIXED_PASS
#define VANTOR_FIXED_PASS                                                                                              \
    "F32AF65A-B710-469B-B54D-BA5D0E5EC4AA-5FE4B56A-F09D-4601-A161-A516ED89AC99"                                        \
    "AAAF605E-6813-4D83-AFE8-D9D6AC22E0BB-0FF09F39-24E6-43F5-89E9-671CA414EDA1"                                        \
    "84DC98DB-119A-4635-A1AE-062846DA26ED-4A00DA7B-0C22-4A2E-B917-3CEA0B130DF2"
#endif

// Login gate. The message coder's password until a server key replaces it (only its first 16
// bytes are used), and the two handshake keys, stored only as texts enciphered with the fixed
// passphrase above: whoever replaces that passphrase must re-encipher these two texts.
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

// Account service. The base address (https, no trailing slash; every request URL is it followed
// directly by a path) can also be replaced at run time by VANTOR_ACCOUNT_SERVICE (see
// account/signing.h); the signing key must be the one the service holds.
#ifndef VANTOR_ACCOUNT_SERVICE_BASE
#define VANTOR_ACCOUNT_SERVICE_BASE "https://account.vantor.example"
#endif
#ifndef VANTOR_ACCOUNT_SIGN_KEY
#define VANTOR_ACCOUNT_SIGN_KEY "Hk3mWq8ZsT1yLnB5vXc0RpJ9dGf4aEu7NiY2oKw6MhQzSjD8tVbC1rUe5lFx3gAy"
#endif

// Fixed addresses of outside services that the update tools scrape: the 360 net disk's share
// service (the tool appends "/share/downloadfile?nid=...&shorturl=...") and the album service's
// picture-detail page (the tool appends the album's picture sign). Tests and the demo point them
// at the simulator through the environment variables of the same names (update/outsideservices.h).
#ifndef VANTOR_NETDISK360_SERVICE
#define VANTOR_NETDISK360_SERVICE "https://yunpan.360.cn"
#endif
#ifndef VANTOR_ALBUM_DETAIL_URL
#define VANTOR_ALBUM_DETAIL_URL "https://xiangce.baidu.com/picture/detail/"
#endif

namespace vantor {

inline constexpr char kRecordPass1[] = VANTOR_RECORD_PASS1; // outer layer, deciphered first
inline constexpr char kRecordPass2[] = VANTOR_RECORD_PASS2; // inner layer
inline constexpr char kSkinPass[] = VANTOR_SKIN_PASS;
inline constexpr char kStartRecordPass[] = VANTOR_START_RECORD_PASS;
inline constexpr char kFixedPass[] = VANTOR_FIXED_PASS;
inline constexpr char kEnvFileKey[] = VANTOR_ENV_KEY;

static_assert(sizeof(kFixedPass) - 1 == 219, "the fixed passphrase has 219 characters");
static_assert(sizeof(kStartRecordPass) - 1 == 73, "the start-record passphrase has 73 characters");
static_assert(sizeof(kEnvFileKey) - 1 <= 16, "the environment file's key fills at most 16 bytes");

inline constexpr char AccountServiceBase[] = VANTOR_ACCOUNT_SERVICE_BASE;
inline constexpr char AccountSignKey[] = VANTOR_ACCOUNT_SIGN_KEY;
inline constexpr char kNetDisk360Service[] = VANTOR_NETDISK360_SERVICE;
inline constexpr char kAlbumDetailUrl[] = VANTOR_ALBUM_DETAIL_URL;

inline constexpr char kInstanceMutexFormat[] = "_Vantor_LOGIN_%1";
inline constexpr char kSplashWindowClass[] = "TSplashForm_Login_Vantorix";

} // namespace vantor
