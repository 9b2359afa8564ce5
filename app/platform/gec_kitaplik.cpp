#include "platform/gec_kitaplik.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace kavilo {

namespace {

void ac(GecKitaplik &k) {
  std::call_once(k.acilis, [&k] {
    void *t = dlopen(k.soname, RTLD_NOW | RTLD_LOCAL);
    if (t == nullptr)
      qFatal("GecKitaplik: %s açılamadı: %s", k.soname, dlerror());
    __atomic_store_n(&k.tutamac, t, __ATOMIC_RELEASE);
  });
}

} // namespace

void gecKitapliklariniAc() {
  for (int i = 0; i < gecKitaplikSayisi; ++i)
    ac(*gecKitapliklar[i]);
}

} // namespace kavilo

// The resolver the entry points go to while their slot is empty: opens the library
// (once), looks the function up and fills the slot. Slots are written once with the same
// value, so two threads may race here harmlessly.
extern "C" __attribute__((visibility("hidden"))) void *kavilo_gec_coz(kavilo::GecKitaplik *k, unsigned i) {
  kavilo::ac(*k);
  const char *ad = k->adlar + k->konumlar[i];
  void *f = dlsym(__atomic_load_n(&k->tutamac, __ATOMIC_ACQUIRE), ad);
  if (f == nullptr)
    qFatal("GecKitaplik: %s içinde %s bulunamadı: %s", k->soname, ad, dlerror());
  __atomic_store_n(&k->tablo[i], f, __ATOMIC_RELEASE);
  return f;
}

#if defined(__x86_64__)
// The entry points' slow road (r10: the library, r11d: the function's index): keeps the
// argument registers (and al, the vector-register count of a variadic call), calls the
// resolver with the stack aligned, and jumps to the function with the caller's return
// address still on top, so the function returns straight to the caller.
asm(R"(
  .text
  .p2align 4
  .globl kavilo_gec_coz_giris
  .hidden kavilo_gec_coz_giris
  .type kavilo_gec_coz_giris, @function
kavilo_gec_coz_giris:
  .cfi_startproc
  endbr64
  pushq %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  movq %rsp, %rbp
  .cfi_def_cfa_register %rbp
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  pushq %rax
  subq $128, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  movq %r10, %rdi
  movl %r11d, %esi
  call kavilo_gec_coz
  movq %rax, %r11
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  addq $128, %rsp
  popq %rax
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  popq %rbp
  .cfi_def_cfa %rsp, 8
  jmp *%r11
  .cfi_endproc
  .size kavilo_gec_coz_giris, .-kavilo_gec_coz_giris
)");
#endif
