// The ticket dispenser's motor, payout timer and status bit.
#include "devices/ticket.h"

#include "inptport.h"
#include "osdepend.h"
#include "timer.h"

namespace {

constexpr int ACTIVE_BIT = 0x80;
constexpr int TICKET_LED = 2;

int time_msec;
int motor_on;
int dispensed;
int not_dispensed;
int status;
bool power;
TimerNode *timer;

} // namespace

void ticket_dispenser_init(int period_ms, int motor_active_high, int status_active_high) {
    time_msec = period_ms;
    motor_on = motor_active_high ? ACTIVE_BIT : 0;
    dispensed = status_active_high ? ACTIVE_BIT : 0;
    not_dispensed = dispensed ^ ACTIVE_BIT;
    status = not_dispensed;
    tickets_dispensed = 0;
    power = false;
    // The timer system is started afresh with each machine: a node from before is no longer ours.
    timer = nullptr;
}

uint32_t ticket_dispenser_status_read(uint32_t) {
    return static_cast<uint32_t>(status);
}

void ticket_dispenser_motor_write(uint32_t, uint32_t data) {
    if (static_cast<int>(data & ACTIVE_BIT) == motor_on) {
        if (!power) {
            timer = timer_set_oneshot(time_msec * 0.001, 0, ticket_dispenser_toggle);
            power = true;
            status = not_dispensed;
        }
    } else if (power) {
        if (timer != nullptr) timer_remove(timer);
        timer = nullptr;
        osd_set_led(TICKET_LED, 0);
        power = false;
    }
}

void ticket_dispenser_toggle(int) {
    if (power && timer != nullptr) {
        status ^= ACTIVE_BIT;
        timer_restart(timer, time_msec * 0.001);
    } else {
        timer = nullptr; // a one-shot timer that is not restarted frees its node
    }
    if (status == dispensed) {
        osd_set_led(TICKET_LED, 1);
        tickets_dispensed++;
    } else {
        osd_set_led(TICKET_LED, 0);
    }
}
