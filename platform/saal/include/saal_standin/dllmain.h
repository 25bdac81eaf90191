/* Base library: key mode and the last error text. */
#ifndef SAAL_STANDIN_DLLMAIN_H
#define SAAL_STANDIN_DLLMAIN_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Sets the key mode of every library. Only mode 1 (unique keys) is supported; returns 0 on success. */
int SetAllKeyMode(int keyMode);
/* The last error text of the calling thread, written NUL-terminated into a buffer of at least 513 bytes. */
void GetLastErrMsg(char* lastErrMsg);

SAAL_EXTERN_C_END

#endif
