// A ticket dispenser: while its motor runs it toggles a status bit once per payout period, counting a
// ticket (and lighting keyboard LED 2) each time the status reaches its dispensed value. No machine of
// the system uses it; the count is the one kept with the coin counters.
#pragma once

#include <cstdint>

void ticket_dispenser_init(int period_ms, int motor_active_high, int status_active_high);
uint32_t ticket_dispenser_status_read(uint32_t offset);
void ticket_dispenser_motor_write(uint32_t offset, uint32_t data);
void ticket_dispenser_toggle(int param); // the payout timer's callback
