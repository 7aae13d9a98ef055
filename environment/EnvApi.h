#pragma once
// The environment for code that does not know its classes: plain functions,
// exported unmangled, callable from any thread. Each takes the environment's
// lock for its whole duration.

#include <memory>

extern "C" {
// Copies the value of `key` into `buffer` (NUL-terminated). 1 when copied; 0 for
// an unknown key, a null pointer, size 0, or a value that does not fit (the buffer
// then holds the empty text, never a cut value).
signed char s8GetEnvData(const char* key, char* buffer, unsigned int size);
// Sets and saves the value of `key`; 1 when the key exists and the value was
// accepted, 0 otherwise.
signed char s8SetEnvData(const char* key, const char* value);
// ethernet_mode as three numbers; 0 for a null pointer or an unknown mode.
signed char s8GetEthernetSettings(short* autonegotiation, short* speed, short* fullDuplex);
// 0 for a speed other than 10 or 100 (when not autonegotiating).
signed char s8SetEthernetSettings(int autonegotiation, int speed, int fullDuplex);
}

// The channel through which a changed setting is announced to the display (the
// command thread's); set by whoever builds the process, empty until then and after
// it has gone. Any thread.
class Channel;
void vSetSettingsNoticeChannel(std::weak_ptr<Channel> channel);

// strncpy of `size` bytes with the last of them always zero; `size` >= 1.
char* sstrncpy(char* destination, const char* source, unsigned int size);
