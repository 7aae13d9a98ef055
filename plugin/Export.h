#pragma once
// The library is built with hidden visibility; only what carries this is
// exported to the host.
#define KESTREL_EXPORT __attribute__((visibility("default")))
