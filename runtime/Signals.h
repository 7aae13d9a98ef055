#pragma once
// SIGINT and SIGTERM ask the process to close; the main loop polls the flag.

// Set the flag; async-signal-safe.
void sigint_handler(int);
void sigterm_handler(int);

// Installs both handlers. SIGPIPE is the caller's business.
void registerSignalHandler();

// True once either signal has arrived; never cleared.
bool signalReceived();
