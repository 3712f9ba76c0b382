/*
 * Forwards each clock reading to the Host installed at that moment.
 */
#include "platform/clock.h"

#include "platform/host.h"

float clockSeconds() { return host().clockSeconds(); }
