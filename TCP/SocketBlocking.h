#pragma once
// Switches a descriptor between blocking and non-blocking mode.

// `blocking` non-zero clears O_NONBLOCK, 0 sets it. 0 on success.
int socket_set_blocking(int fd, int blocking);
