/*
 * Octal 010 equals 8, so this branch holds whatever X is.
 */
#if 010 == 8 || !defined X
#define SQ(x) x*x
int a = SQ(b + 1);
#endif
template <class T>
class C<T*> : public B
{
 friend class D;
};
