/*
 * Reads the seccomp filters a thread carries through ptrace and runs them on a given call with a
 * small classic BPF interpreter. ReadFilters seizes the thread, stops it with an interrupt and a
 * wait, fetches filters by index through ReadOne until the kernel reports ENOENT, then detaches.
 * RunFilters fills a seccomp_data with the call and this machine's architecture and passes it to
 * Run for each program. Run handles returns itself, jumps through Jump and every other instruction
 * through Step and Alu, all acting on a Machine, and the strictest action over all programs is the
 * result.
 */
#include "tests/sandbox/filter_reader.h"

#include <cerrno>
#include <cstring>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

namespace kesmora::test {
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the filter reader knows x86-64 and AArch64 only"
#endif

// Filter `index` of a stopped thread; false at the end of the list.
bool ReadOne(pid_t tid, long index, FilterProgram* program, std::string* error) {
    // With a null buffer the call returns the filter's instruction count; ENOENT means the index
    // is past the last filter, which ends the list without setting error.
    const long count = ::ptrace(PTRACE_SECCOMP_GET_FILTER, tid, index, nullptr);
    if (count < 0) {
        if (errno != ENOENT)
            *error = std::string("PTRACE_SECCOMP_GET_FILTER: ") + std::strerror(errno);
        return false;
    }
    program->resize(static_cast<std::size_t>(count));
    // The second call copies the instructions; a count that differs from the first means the list
    // changed between the two calls.
    if (::ptrace(PTRACE_SECCOMP_GET_FILTER, tid, index, program->data()) == count)
        return true;
    *error = "filter " + std::to_string(index) + " changed while read";
    return false;
}

// Classic BPF state, zeroed for each program: accumulator a, index register x and the scratch
// words used by the MEM loads and stores.
struct Machine {
    std::uint32_t a = 0, x = 0;
    std::uint32_t memory[BPF_MEMWORDS] = {};
};

std::uint32_t Operand(const sock_filter& op, const Machine& m) {
    return BPF_SRC(op.code) == BPF_X ? m.x : op.k;
}

// Arithmetic wraps in 32 bits; an operation not listed, division included, returns false and Run
// reports the instruction as unknown.
bool Alu(const sock_filter& op, Machine* m) {
    const std::uint32_t v = Operand(op, *m);
    switch (BPF_OP(op.code)) {
    case BPF_ADD:
        m->a += v;
        return true;
    case BPF_SUB:
        m->a -= v;
        return true;
    case BPF_MUL:
        m->a *= v;
        return true;
    case BPF_AND:
        m->a &= v;
        return true;
    case BPF_OR:
        m->a |= v;
        return true;
    case BPF_XOR:
        m->a ^= v;
        return true;
    case BPF_LSH:
        // Shifting a 32-bit value by 32 or more is undefined in C++, so such shifts give 0.
        m->a = v < 32 ? m->a << v : 0;
        return true;
    case BPF_RSH:
        m->a = v < 32 ? m->a >> v : 0;
        return true;
    case BPF_NEG:
        m->a = 0u - m->a;
        return true;
    default:
        return false;
    }
}

// The next instruction's offset from this one's successor; -1 for an unknown one.
long Jump(const sock_filter& op, const Machine& m) {
    const std::uint32_t v = Operand(op, m);
    switch (BPF_OP(op.code)) {
    case BPF_JA:
        return op.k;
    case BPF_JEQ:
        return m.a == v ? op.jt : op.jf;
    case BPF_JGT:
        return m.a > v ? op.jt : op.jf;
    case BPF_JGE:
        return m.a >= v ? op.jt : op.jf;
    case BPF_JSET:
        return (m.a & v) != 0 ? op.jt : op.jf;
    default:
        return -1;
    }
}

// One instruction that neither jumps nor returns; false for one not known.
bool Step(const sock_filter& op, const unsigned char* data, Machine* m) {
    switch (op.code) {
    case BPF_LD | BPF_W | BPF_ABS:
        // Only aligned words inside seccomp_data load; k = offsetof(seccomp_data, nr) = 0 loads
        // the call number.
        if (op.k + 4 > sizeof(seccomp_data) || op.k % 4 != 0)
            return false;
        std::memcpy(&m->a, data + op.k, 4);
        return true;
    case BPF_LD | BPF_IMM:
        m->a = op.k;
        return true;
    case BPF_LDX | BPF_IMM:
        m->x = op.k;
        return true;
    case BPF_LD | BPF_MEM:
        m->a = m->memory[op.k % BPF_MEMWORDS];
        return true;
    case BPF_LDX | BPF_MEM:
        m->x = m->memory[op.k % BPF_MEMWORDS];
        return true;
    case BPF_ST:
        m->memory[op.k % BPF_MEMWORDS] = m->a;
        return true;
    case BPF_STX:
        m->memory[op.k % BPF_MEMWORDS] = m->x;
        return true;
    case BPF_MISC | BPF_TAX:
        m->x = m->a;
        return true;
    case BPF_MISC | BPF_TXA:
        m->a = m->x;
        return true;
    default:
        return BPF_CLASS(op.code) == BPF_ALU && Alu(op, m);
    }
}

std::uint32_t Run(const FilterProgram& program, const seccomp_data& call, std::string* error) {
    const auto* data = reinterpret_cast<const unsigned char*>(&call);
    Machine m;
    for (std::size_t pc = 0; pc < program.size(); ++pc) {
        const sock_filter& op = program[pc];
        if (BPF_CLASS(op.code) == BPF_RET)
            return BPF_RVAL(op.code) == BPF_A ? m.a : op.k;
        if (BPF_CLASS(op.code) == BPF_JMP) {
            const long offset = Jump(op, m);
            if (offset >= 0) {
                // A jump past the last instruction ends the loop and is reported as running off
                // the end.
                pc += static_cast<std::size_t>(offset);
                continue;
            }
        } else if (Step(op, data, &m)) {
            continue;
        }
        *error = "unknown instruction " + std::to_string(op.code) + " at " + std::to_string(pc);
        return SECCOMP_RET_KILL_THREAD;
    }
    *error = "the program runs off its end";
    return SECCOMP_RET_KILL_THREAD;
}

} // namespace

std::vector<FilterProgram> ReadFilters(pid_t tid, std::string* error) {
    std::vector<FilterProgram> filters;
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
        *error = std::string("PTRACE_SEIZE: ") + std::strerror(errno);
        return filters;
    }
    int status = 0;
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0 ||
        ::waitpid(tid, &status, __WALL) != tid) {
        *error = std::string("stopping the thread: ") + std::strerror(errno);
    } else {
        // The index is the count already read, so each turn asks for the next filter; ReadOne
        // resizes program before every copy.
        for (FilterProgram program;
             ReadOne(tid, static_cast<long>(filters.size()), &program, error);)
            filters.push_back(program);
    }
    ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    // error must be empty on entry: any message in it empties the result.
    if (!error->empty())
        filters.clear();
    return filters;
}

std::uint32_t RunFilters(const std::vector<FilterProgram>& filters, const FilterCall& call,
                         std::string* error) {
    // Zero-filled, so the instruction pointer and any argument left unset read as 0.
    seccomp_data data{};
    data.nr = call.nr;
    data.arch = kArch;
    for (std::size_t i = 0; i < call.args.size(); ++i)
        data.args[i] = call.args[i];
    // With no filters the answer is SECCOMP_RET_ALLOW; among equal actions the first in the list,
    // the last loaded, is kept with its data.
    std::uint32_t strictest = SECCOMP_RET_ALLOW;
    for (const FilterProgram& program : filters) {
        const std::uint32_t action = Run(program, data, error);
        // The kernel compares the actions as signed numbers: killing the process,
        // whose action has the top bit, is the strictest.
        if (static_cast<std::int32_t>(action & SECCOMP_RET_ACTION_FULL) <
            static_cast<std::int32_t>(strictest & SECCOMP_RET_ACTION_FULL))
            strictest = action;
    }
    return strictest;
}

} // namespace kesmora::test
