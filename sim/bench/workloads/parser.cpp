// A tokenizer and evaluator of command lines in a switch on each character: numbers in decimal
// and hex, names, operators, spaces, comments, as a console's command parser reads them.
#include "workload.h"

namespace {

// Starting from value 0, the first line gives 31 + 12 = 43, then 43 * 3 = 129: operators apply
// strictly left to right, without precedence.
const char text[] = "set led 0x1f + 12 * 3 # on\n"
                    "delay 250 - 17;\tread adc7 ^ 0xA5\n"
                    "echo (41 + 1) * 2 / 3 | 0x80 & 255\n"
                    "mode fast; baud 115200 ; x = y + z7 - 0x0\n";

enum class State { Start, Number, Hex, Name, Comment };

// In the switch on the state, continue takes the character into the current token. A break means
// the token has ended: a number is applied to the value, and the same character is then handled
// afresh.
uint32_t parse(const char *p, uint32_t value) {
    State state = State::Start;
    uint32_t number = 0, names = 0;
    char op = '+';
    for (;; ++p) {
        char c = *p;
        switch (state) {
        case State::Number:
            if (c >= '0' && c <= '9') {
                number = number * 10 + uint32_t(c - '0');
                continue;
            }
            // Only a number still at 0 can turn hexadecimal; in 12x the x would end the number and
            // begin a name.
            if (c == 'x' && number == 0) {
                state = State::Hex;
                continue;
            }
            break;
        case State::Hex:
            if (c >= '0' && c <= '9') {
                number = number << 4 | uint32_t(c - '0');
                continue;
            }
            // Setting bit 0x20 folds upper case onto lower, so the A of 0xA5 counts as 10.
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
                number = number << 4 | uint32_t((c | 0x20) - 'a' + 10);
                continue;
            }
            break;
        case State::Name:
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
                names = names * 31 + uint32_t(c);
                continue;
            }
            if (c >= '0' && c <= '9') {
                names += uint32_t(c);
                continue;
            }
            break;
        case State::Comment:
            // The newline and the terminator must leave this state, as the switch below resets the
            // operator on one and returns on the other.
            if (c != '\n' && c != 0)
                continue;
            break;
        case State::Start:
            break;
        }
        if (state == State::Number || state == State::Hex) {
            switch (op) {
            case '+':
                value += number;
                break;
            case '-':
                value -= number;
                break;
            case '*':
                value *= number;
                break;
            case '/':
                value = value >> (number & 7);
                break;
            case '|':
                value |= number;
                break;
            case '&':
                value &= number;
                break;
            case '^':
                value ^= number;
                break;
            default:
                // Reached when op is '=', which a semicolon or newline sets: 250 on the second
                // line replaces the value.
                value = number;
                break;
            }
            number = 0;
        }
        state = State::Start;
        switch (c) {
        case 0:
            // A number that ends at the terminator has already been applied above.
            return value ^ names;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            number = uint32_t(c - '0');
            state = State::Number;
            break;
        case '+':
        case '-':
        case '*':
        case '/':
        case '|':
        case '&':
        case '^':
        case '=':
            op = c;
            break;
        case '#':
            state = State::Comment;
            break;
        case '(':
        case ')':
            // Parentheses rotate the value instead of grouping: in (41 + 1) the sum reaches 42
            // first, then the closing one makes it 84.
            value = value << 1 | value >> 31;
            break;
        case ';':
        case '\n':
            op = '=';
            break;
        case ' ':
        case '\t':
            break;
        default:
            names = names * 31 + uint32_t(c);
            state = State::Name;
            break;
        }
    }
}

} // namespace

extern "C" uint32_t work() {
    uint32_t value = 0;
    for (uint32_t n = iterationCount(); n != 0; --n)
        value = parse(reinterpret_cast<const char *>(opaque(uint32_t(uintptr_t(text)))), value);
    return value;
}
