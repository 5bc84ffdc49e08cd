#ifndef TAVRIXLINK_ZEDO_P_H
#define TAVRIXLINK_ZEDO_P_H

#include <TavrixLink/tavrixlink_export.h>

// For the tests and the fuzzers: allows or forbids, process-wide, the
// vectorised decoding that ZedoCodec uses where the processor supports it
// (allowed by default), so that its results can be compared with those of
// the plain decoding.
TAVRIXLINK_EXPORT void setZedoFastDecodingAllowed(bool allowed);

#endif
