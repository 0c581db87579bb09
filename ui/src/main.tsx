import "./styles/app.css";
import "./toolkit/theme";
import { startPage } from "./app/startPage";

startPage(window.location.search, document.getElementById("root")!);
