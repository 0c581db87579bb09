// Loaded before every unit test file. A wait for the page to show something ends as soon as it does;
// its limit only decides how long a failing test looks. The library's 1 s is shorter than a first render
// of the whole frame takes on a busy machine.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 10_000 });
