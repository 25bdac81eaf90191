/* Shared conventions of the stand-in libraries. */
#ifndef SAAL_STANDIN_COMMON_H
#define SAAL_STANDIN_COMMON_H

#include <stdint.h>

#ifdef __cplusplus
#define SAAL_EXTERN_C_BEGIN extern "C" {
#define SAAL_EXTERN_C_END }
#else
#define SAAL_EXTERN_C_BEGIN
#define SAAL_EXTERN_C_END
#endif

/* Text buffers handed to the libraries hold at most this many bytes plus a NUL. */
#define SAAL_TEXT_LENGTH 512

/* Satellite, sensor and observation keys. */
typedef int64_t saal_key;

#endif
