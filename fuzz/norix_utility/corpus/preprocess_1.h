/*
 * Pastes xy when A is defined; otherwise, with B defined, declares n::S.
 */
#ifdef A
#define F(a, b) a ## b
F(x, y)
#elif defined(B) && (1 + 2 * 3 == 7)
namespace n
{
 struct S
 {
  void f()
  {
  }
 };
}
#endif
