#pragma once
// Seconds since midnight, single precision, from the frontend's clock.
float clockSeconds();
