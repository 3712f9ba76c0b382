// How many threads are worth starting on this machine.
#pragma once

// The cores present, at least 1 and at most `cap`; 1 in a browser build without threads.
int usefulThreads(int cap);
