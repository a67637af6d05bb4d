// The ticket dispenser in emulated time: a machine without CPUs whose timers are fired as time moves on.
#include "devices/ticket.h"

#include <gtest/gtest.h>

#include "../core/test_machine.h"
#include "../sound/sound_machine.h"
#include "dos/input.h"
#include "inptport.h"
#include "timer.h"

namespace {

TestMachine &machine() {
    // Built on the first call and then shared by the tests, so nothing resets it between cases
    // except start().
    static TestMachine m({});
    return m;
}

// The cases expect tickets_dispensed to be zero after this, even when an earlier case paid out.
void start(int period_ms, int motor_high, int status_high) {
    machine().bind();
    ASSERT_EQ(cpu_init(), 0); // starts the timer system
    ticket_dispenser_init(period_ms, motor_high, status_high);
}

void advance(double seconds) {
    SoundMachine::advance(seconds);
}

bool ticket_led() {
    return (input_led_state() & LED_FLAG_SCROLL_LOCK) != 0;
}

TEST(TicketDispenser, CountsATicketEveryTwoPeriodsWhileTheMotorRuns) {
    struct Case {
        int motor_high, status_high;
        uint32_t motor_on;
        uint32_t dispensed;
    };
    // motor_high and status_high choose the active level of bit 7 independently. The third case
    // mixes them: 0x80 runs the motor, but a dispensed ticket reads 0x00.
    for (const Case &c : {Case{1, 1, 0x80, 0x80}, Case{0, 0, 0x00, 0x00}, Case{1, 0, 0x80, 0x00}}) {
        SCOPED_TRACE(c.motor_high * 10 + c.status_high);
        start(100, c.motor_high, c.status_high);
        // Flipping bit 7 gives the level for "not dispensed".
        EXPECT_EQ(ticket_dispenser_status_read(0), c.dispensed ^ 0x80);
        advance(0.5);
        EXPECT_EQ(tickets_dispensed, 0u) << "motor off";
        ticket_dispenser_motor_write(0, c.motor_on);
        // The first 100 ms period has ended and the second has not, so the status has toggled
        // once.
        advance(0.150);
        EXPECT_EQ(ticket_dispenser_status_read(0), c.dispensed);
        EXPECT_EQ(tickets_dispensed, 1u);
        EXPECT_TRUE(ticket_led());
        // At 250 ms the second toggle, at 200 ms, has put the LED out again.
        advance(0.1);
        EXPECT_FALSE(ticket_led());
        ticket_dispenser_motor_write(0, c.motor_on); // already running: the period goes on
        // Time since the motor started is now 1.0 s. Tickets were counted at 100, 300, 500, 700
        // and 900 ms, which makes five.
        advance(0.75);
        EXPECT_EQ(tickets_dispensed, 5u) << "one per 200 ms over one second";
    }
}

TEST(TicketDispenser, MotorOffKeepsTheStatusAndPutsTheLedOut) {
    start(100, 1, 1);
    ticket_dispenser_motor_write(0, 0x80);
    advance(0.150); // dispensed
    ASSERT_EQ(ticket_dispenser_status_read(0), 0x80u);
    ASSERT_TRUE(ticket_led());
    ticket_dispenser_motor_write(0, 0x00);
    EXPECT_EQ(ticket_dispenser_status_read(0), 0x80u);
    EXPECT_FALSE(ticket_led());
    advance(1.0);
    EXPECT_EQ(tickets_dispensed, 1u) << "no payout while off";
    ticket_dispenser_motor_write(0, 0x80); // on again: back to not dispensed, a fresh period
    EXPECT_EQ(ticket_dispenser_status_read(0), 0x00u);
    // These two steps stop 1 ms before and 1 ms after the new 100 ms period ends.
    advance(0.099);
    EXPECT_EQ(ticket_dispenser_status_read(0), 0x00u);
    advance(0.002);
    EXPECT_EQ(ticket_dispenser_status_read(0), 0x80u);
    EXPECT_EQ(tickets_dispensed, 2u);
}

} // namespace
