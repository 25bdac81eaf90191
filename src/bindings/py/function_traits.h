// Parameter and result types of a callable given as a template argument.
#pragma once

#include <tuple>
#include <type_traits>

namespace orvantis::py {

// A class type such as a lambda is described by its call operator, so a generic lambda or an
// overloaded operator() has no traits.
template <class F>
struct FunctionTraits : FunctionTraits<decltype(&F::operator())> {};

template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};
// Member pointers map to the free-function form with the class dropped, so Args holds only the
// declared parameters.
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (*)(A...)> {};

template <auto F>
using TraitsOf = FunctionTraits<std::decay_t<decltype(F)>>;

// Example: for long f(int, double), ArgOf<f, 1> is double.
template <auto F, std::size_t I>
using ArgOf = std::tuple_element_t<I, typename TraitsOf<F>::Args>;

}  // namespace orvantis::py
